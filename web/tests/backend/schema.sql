-- The hosted service's database as the page sees it: the three tables with row-level security keyed
-- on the signed-in user, the roles a request runs as, and the bookkeeping of the auth service and
-- the realtime change feed. Applied once to a fresh cluster by the superuser.

-- Roles. The server logs in as `authenticator` and switches, per request and inside its
-- transaction, to the role named by the request's token, so row-level security applies.
create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role authenticator login noinherit;
grant anon, authenticated, service_role to authenticator;

-- The auth service's own tables; only the server (as authenticator, outside any request role)
-- and the superuser read them.
create schema auth;
grant usage on schema auth to anon, authenticated, service_role, authenticator;

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique,
  encrypted_password text not null,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

create table auth.refresh_tokens (
  token text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent text,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Links that a real service would send by e-mail (sign-up confirmation and the like). Tests read
-- them here instead of from a mailbox.
create table auth.one_time_tokens (
  id bigserial primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null,
  token text not null unique,
  token_hash text not null unique,
  redirect_to text,
  code_challenge text,
  code_challenge_method text,
  used boolean not null default false,
  created_at timestamptz not null default now()
);

-- Codes of the PKCE flow, handed out by the verify link and exchanged for a session.
create table auth.flow_state (
  auth_code text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text not null,
  code_challenge_method text not null,
  authentication_method text not null,
  created_at timestamptz not null default now()
);

grant select, insert, update, delete on all tables in schema auth to authenticator;
grant usage on all sequences in schema auth to authenticator;

-- The signed-in user's id and role, from the claims the server sets for each request.
create function auth.uid() returns uuid
  language sql stable
  as $$ select nullif(current_setting('request.jwt.claims', true)::jsonb ->> 'sub', '')::uuid $$;

create function auth.role() returns text
  language sql stable
  as $$ select nullif(current_setting('request.jwt.claims', true)::jsonb ->> 'role', '') $$;

grant execute on function auth.uid(), auth.role() to anon, authenticated, service_role;

-- The page's tables.
grant usage on schema public to anon, authenticated, service_role;

create table public.tasks (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  title text not null,
  due_date timestamptz,
  is_completed boolean not null default false,
  completed_at timestamptz,
  created_at timestamptz not null default now(),
  sort_order integer not null default 0,
  recurrence text not null default 'none',
  ink text
);
-- The page reads a user's tasks a page at a time in this order (the id makes it total).
create index tasks_user_order on public.tasks (user_id, is_completed, sort_order, created_at, id);

create table public.scribbles (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  content text,
  updated_at timestamptz not null default now()
);

create table public.user_settings (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  payload jsonb not null default '{}'
);

-- As on the hosted service, the API roles hold table privileges and the row policies decide.
grant select, insert, update, delete on public.tasks, public.scribbles, public.user_settings
  to anon, authenticated, service_role;

alter table public.tasks enable row level security;
alter table public.scribbles enable row level security;
alter table public.user_settings enable row level security;

create policy tasks_own on public.tasks for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy scribbles_own on public.scribbles for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy user_settings_own on public.user_settings for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

-- Realtime change feed: every committed row change of the page's tables is logged with its whole
-- old and new row and announced with its table's name; the server reads the log when someone
-- listens to that table and forwards each change to the subscribers allowed to see the row.
create schema realtime;
create table realtime.changes (
  id bigserial primary key,
  table_schema text not null,
  table_name text not null,
  op text not null,
  record jsonb,
  old_record jsonb,
  committed_at timestamptz not null default now()
);
grant usage on schema realtime to authenticator;
grant select on realtime.changes to authenticator;

create function realtime.capture() returns trigger
  language plpgsql security definer set search_path = pg_catalog
  as $$
begin
  insert into realtime.changes (table_schema, table_name, op, record, old_record)
  values (
    tg_table_schema, tg_table_name, tg_op,
    case when tg_op <> 'DELETE' then to_jsonb(new) end,
    case when tg_op <> 'INSERT' then to_jsonb(old) end
  );
  perform pg_notify('realtime_changes', tg_table_name);
  return null;
end
$$;

create trigger tasks_realtime after insert or update or delete on public.tasks
  for each row execute function realtime.capture();
create trigger scribbles_realtime after insert or update or delete on public.scribbles
  for each row execute function realtime.capture();
create trigger user_settings_realtime after insert or update or delete on public.user_settings
  for each row execute function realtime.capture();

-- Raises a chosen SQLSTATE inside a request's transaction (fault injection), so the error travels
-- the same path as one PostgreSQL raises on its own.
create schema testing;
grant usage on schema testing to anon, authenticated, service_role;
create function testing.raise_error(code text, message text) returns void
  language plpgsql
  as $$ begin raise exception using errcode = code, message = message; end $$;
grant execute on function testing.raise_error(text, text) to anon, authenticated, service_role;
