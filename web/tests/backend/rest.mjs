// The table part of the REST protocol (PostgREST's dialect) as supabase-js speaks it: select with
// eq/neq/gt/gte/lt/lte/like/ilike/is/in filters, order, limit and offset (or a `Range: from-to`
// header of items, as PostgREST takes it, for a read whose address must not change); insert and upsert
// (on_conflict, Prefer resolution=merge-duplicates|ignore-duplicates, return=representation|
// minimal, count=exact); update and delete with filters. Each request is one transaction run as
// the token's role with its claims set, so row-level security and every error (with its SQLSTATE)
// come from PostgreSQL itself. Identifiers are checked and quoted; every value is a parameter.
import pg from 'pg';

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);
const COMPARISONS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=', like: 'LIKE', ilike: 'ILIKE' };
const IS_VALUES = { null: 'NULL', true: 'TRUE', false: 'FALSE', unknown: 'UNKNOWN' };
export const REQUEST_ROLES = new Set(['anon', 'authenticated', 'service_role']);

const quote = (name) => pg.escapeIdentifier(name);

export class RestError extends Error {
  constructor(status, body) {
    super(body.message);
    this.status = status;
    this.body = { code: body.code ?? null, details: body.details ?? null, hint: body.hint ?? null, message: body.message };
  }
}

const parseError = (what, details) => new RestError(400, { code: 'PGRST100', message: `failed to parse ${what}`, details });

function identifier(name, what) {
  if (!IDENTIFIER.test(name)) throw parseError(what, `unexpected "${name}"`);
  return quote(name);
}

/** The HTTP status PostgREST gives a PostgreSQL error. */
export function statusForSqlState(code, authenticated) {
  if (!code) return 500;
  if (code === '42501') return authenticated ? 403 : 401;
  if (code === '23503' || code === '23505') return 409;
  if (code === '25006') return 405;
  if (code === '42883' || code === '42P01') return 404;
  if (code === '42P17') return 500;
  if (code === 'P0001') return 400;
  const exact = { '08': 503, '09': 500, '0L': 403, '0P': 403, '25': 500, '28': 403, '2D': 500, '38': 500, '39': 500, '3B': 500, '40': 500, '53': 503, '54': 413, '55': 500, '57': 500, '58': 500, F0: 500, HV: 500, P0: 500, XX: 500 };
  return exact[code.slice(0, 2)] ?? 400;
}

/**
 * The values of `in.( … )` as PostgREST reads them: an element is a double-quoted value (with
 * backslash escapes) when its closing quote ends the element, else everything up to the next
 * comma, quotes included.
 */
function parseList(text) {
  if (!text.startsWith('(') || !text.endsWith(')')) throw parseError('filter', text);
  const inner = text.slice(1, -1);
  const items = [];
  let i = 0;
  while (i <= inner.length && inner.length > 0) {
    let value = null;
    if (inner[i] === '"') {
      let j = i + 1;
      let quoted = '';
      while (j < inner.length && inner[j] !== '"') {
        if (inner[j] === '\\' && j + 1 < inner.length) j += 1;
        quoted += inner[j];
        j += 1;
      }
      if (j < inner.length && (j + 1 === inner.length || inner[j + 1] === ',')) {
        value = quoted;
        i = j + 2;
      }
    }
    if (value === null) {
      const comma = inner.indexOf(',', i);
      const stop = comma < 0 ? inner.length : comma;
      value = inner.slice(i, stop);
      i = stop + 1;
    }
    items.push(value);
  }
  return items;
}

function whereClause(searchParams, qualifier, params) {
  const clauses = [];
  for (const [key, raw] of searchParams) {
    if (RESERVED.has(key)) continue;
    const column = `${qualifier}.${identifier(key, 'filter')}`;
    let rest = raw;
    let negate = false;
    if (rest.startsWith('not.')) {
      negate = true;
      rest = rest.slice(4);
    }
    const dot = rest.indexOf('.');
    if (dot < 0) throw parseError('filter', raw);
    const op = rest.slice(0, dot);
    const value = rest.slice(dot + 1);
    let clause;
    if (op in COMPARISONS) {
      params.push(op === 'like' || op === 'ilike' ? value.replaceAll('*', '%') : value);
      clause = `${column} ${COMPARISONS[op]} $${params.length}`;
    } else if (op === 'is') {
      const literal = IS_VALUES[value.toLowerCase()];
      if (!literal) throw parseError('filter', raw);
      clause = `${column} IS ${literal}`;
    } else if (op === 'in') {
      params.push(parseList(value));
      clause = `${column} = ANY($${params.length})`;
    } else {
      throw parseError('filter', `unknown operator ${op}`);
    }
    clauses.push(negate ? `NOT (${clause})` : clause);
  }
  return clauses.length ? ` WHERE ${clauses.join(' AND ')}` : '';
}

function selectList(searchParams) {
  const select = searchParams.get('select');
  if (select === null || select === '' || select === '*') return '*';
  return select.split(',').map((item) => (item === '*' ? '*' : identifier(item, 'select'))).join(', ');
}

function orderClause(searchParams, qualifier) {
  const order = searchParams.get('order');
  if (!order) return '';
  const terms = order.split(',').map((term) => {
    const [name, ...modifiers] = term.split('.');
    let sql = `${qualifier}.${identifier(name, 'order')}`;
    for (const modifier of modifiers) {
      if (modifier === 'asc') sql += ' ASC';
      else if (modifier === 'desc') sql += ' DESC';
      else if (modifier === 'nullsfirst') sql += ' NULLS FIRST';
      else if (modifier === 'nullslast') sql += ' NULLS LAST';
      else throw parseError('order', term);
    }
    return sql;
  });
  return ` ORDER BY ${terms.join(', ')}`;
}

function integerParam(searchParams, name) {
  const text = searchParams.get(name);
  if (text === null) return null;
  if (!/^\d+$/.test(text)) throw parseError(name, text);
  return Number(text);
}

function preferences(headers) {
  const prefer = {};
  for (const part of String(headers.prefer ?? '').split(',')) {
    const [key, value] = part.trim().split('=');
    if (key) prefer[key] = value ?? '';
  }
  return prefer;
}

/** Column names of an insert: the `columns` parameter, else every key of the body's objects. */
function insertColumns(searchParams, rows) {
  const listed = searchParams.get('columns');
  if (listed) return listed.split(',').map((name) => name.replace(/^"|"$/g, ''));
  const names = new Set();
  for (const row of rows) {
    if (row === null || typeof row !== 'object' || Array.isArray(row)) {
      throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
    }
    for (const key of Object.keys(row)) names.add(key);
  }
  return [...names];
}

async function primaryKey(client, table) {
  const { rows } = await client.query(
    `SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)
     WHERE i.indrelid = $1::regclass AND i.indisprimary`,
    [table]
  );
  return rows.map((row) => row.attname);
}

/**
 * The rows a read's `Range` header asks for, as PostgREST reads it: `from-to` or `from-` (items,
 * 0-based, inclusive); null without one or with another form, which PostgREST ignores too.
 */
function rowRange(headers) {
  const match = /^(\d+)-(\d*)$/.exec(String(headers.range ?? '').trim());
  if (!match) return null;
  const offset = Number(match[1]);
  if (match[2] === '') return { offset, limit: null };
  const to = Number(match[2]);
  if (to < offset) throw new RestError(416, { code: 'PGRST103', message: 'Requested range not satisfiable' });
  return { offset, limit: to - offset + 1 };
}

/**
 * Builds the statement of one request. Gives { sql, params, single } where the statement yields
 * one row { body (JSON text of the rows), n (row count), total (count=exact or null) }.
 */
async function buildStatement(client, method, tableName, searchParams, headers, bodyText) {
  const table = `"public".${identifier(tableName, 'table')}`;
  const params = [];
  const prefer = preferences(headers);
  const returnRows = method === 'GET' || prefer.return === 'representation';
  const projection = selectList(searchParams);
  const wrap = (source) =>
    `SELECT coalesce(json_agg(_pgrst_t), '[]')::text AS body, count(*)::int AS n FROM (SELECT ${projection} FROM ${source}) _pgrst_t`;

  if (method === 'GET' || method === 'HEAD') {
    const range = rowRange(headers);
    const limit = integerParam(searchParams, 'limit') ?? range?.limit ?? null;
    const offset = integerParam(searchParams, 'offset') ?? range?.offset ?? null;
    let source = `${table}${whereClause(searchParams, table, params)}${orderClause(searchParams, table)}`;
    if (limit !== null) source += ` LIMIT ${limit}`;
    if (offset !== null) source += ` OFFSET ${offset}`;
    // A HEAD request has no body to build: only its rows are counted.
    let sql =
      method === 'HEAD'
        ? `SELECT '' AS body, count(*)::int AS n FROM (SELECT * FROM ${source}) _pgrst_s`
        : wrap(`(SELECT * FROM ${source}) _pgrst_s`);
    if (prefer.count === 'exact') {
      const countParams = [];
      const countSql = `SELECT count(*) FROM ${table}${whereClause(searchParams, table, countParams)}`;
      // Same filters, same parameter numbers: the count rides along as a scalar subquery.
      sql = `SELECT s.body, s.n, (${countSql})::int AS total FROM (${sql}) s`;
    }
    return { sql, params, returnRows: true };
  }

  let body;
  try {
    body = bodyText === '' ? undefined : JSON.parse(bodyText);
  } catch {
    throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
  }

  if (method === 'POST') {
    if (body === undefined || body === null || typeof body !== 'object') {
      throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
    }
    const rows = Array.isArray(body) ? body : [body];
    const columns = insertColumns(searchParams, rows).map((name) => identifier(name, 'columns'));
    if (columns.length === 0) throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
    params.push(JSON.stringify(rows));
    const list = columns.join(', ');
    let sql = `INSERT INTO ${table} (${list}) SELECT ${list} FROM json_populate_recordset(NULL::${table}, $1::json) _pgrst_b`;
    const resolution = prefer.resolution;
    if (resolution === 'merge-duplicates' || resolution === 'ignore-duplicates') {
      const onConflict = searchParams.get('on_conflict');
      const target = onConflict
        ? onConflict.split(',').map((name) => identifier(name.trim(), 'on_conflict'))
        : (await primaryKey(client, table)).map(quote);
      sql += ` ON CONFLICT (${target.join(', ')})`;
      sql +=
        resolution === 'ignore-duplicates'
          ? ' DO NOTHING'
          : ` DO UPDATE SET ${columns.map((c) => `${c} = EXCLUDED.${c}`).join(', ')}`;
    }
    return { sql: `WITH _pgrst_w AS (${sql} RETURNING ${table}.*) ${wrap('_pgrst_w')}`, params, returnRows };
  }

  if (method === 'PATCH') {
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
    }
    const columns = Object.keys(body).map((name) => identifier(name, 'columns'));
    if (columns.length === 0) throw new RestError(400, { code: 'PGRST102', message: 'Empty or invalid json' });
    params.push(JSON.stringify(body));
    const sql =
      `UPDATE ${table} SET ${columns.map((c) => `${c} = _pgrst_b.${c}`).join(', ')} ` +
      `FROM (SELECT * FROM json_populate_record(NULL::${table}, $1::json)) _pgrst_b` +
      whereClause(searchParams, table, params);
    return { sql: `WITH _pgrst_w AS (${sql} RETURNING ${table}.*) ${wrap('_pgrst_w')}`, params, returnRows };
  }

  if (method === 'DELETE') {
    const sql = `DELETE FROM ${table}${whereClause(searchParams, table, params)}`;
    return { sql: `WITH _pgrst_w AS (${sql} RETURNING ${table}.*) ${wrap('_pgrst_w')}`, params, returnRows };
  }

  throw new RestError(405, { code: 'PGRST117', message: `Unsupported HTTP method: ${method}` });
}

/**
 * Runs one REST request on a connection of `pool`, which must serve REST requests only: the
 * role, the claims and read-only mode are set for the whole session (unless the connection's last
 * request had the same ones) before the request's one statement (an implicit transaction). `claims` are the verified
 * token's claims; `sqlFault` ({ code, message } or null) makes PostgreSQL raise that SQLSTATE in
 * the request's place. Gives { status, headers, body | rawBody }.
 */
export async function handleRest(pool, { method, tableName, searchParams, headers, bodyText, claims, sqlFault }) {
  const role = claims.role;
  if (!REQUEST_ROLES.has(role)) {
    throw new RestError(401, { code: 'PGRST301', message: `role "${role}" is not allowed` });
  }
  const client = await pool.connect();
  let broken = null;
  try {
    const readOnly = method === 'GET' || method === 'HEAD';
    const session = [role, JSON.stringify(claims), method, readOnly ? 'on' : 'off'];
    const sessionKey = session.join('\n');
    // A connection already set up for the same token and method (a flush of one user's queue)
    // goes straight to its statement.
    if (client.restSession !== sessionKey) {
      client.restSession = null;
      await client.query(
        `SELECT set_config('role', $1, false), set_config('request.jwt.claims', $2, false),
                set_config('request.method', $3, false), set_config('default_transaction_read_only', $4, false)`,
        session
      );
      client.restSession = sessionKey;
    }
    if (sqlFault) await client.query('SELECT testing.raise_error($1, $2)', [sqlFault.code, sqlFault.message ?? `injected error ${sqlFault.code}`]);
    const statement = await buildStatement(client, method, tableName, searchParams, headers, bodyText);
    const { rows } = await client.query(statement.sql, statement.params);
    const { body, n, total } = rows[0];
    const single = String(headers.accept ?? '').includes('application/vnd.pgrst.object+json');
    const range = `${n > 0 ? `0-${n - 1}` : '*'}/${total ?? '*'}`;
    const responseHeaders = { 'Content-Range': range };
    if (single && statement.returnRows) {
      if (n !== 1) {
        return {
          status: 406,
          headers: responseHeaders,
          body: {
            code: 'PGRST116',
            details: `The result contains ${n} rows`,
            hint: null,
            message: 'JSON object requested, multiple (or no) rows returned'
          }
        };
      }
      return { status: 200, headers: { ...responseHeaders, 'Content-Type': 'application/vnd.pgrst.object+json; charset=utf-8' }, rawBody: body.slice(1, -1) };
    }
    const status = method === 'POST' ? 201 : statement.returnRows ? 200 : 204;
    if (!statement.returnRows) return { status, headers: responseHeaders };
    return { status, headers: { ...responseHeaders, 'Content-Type': 'application/json; charset=utf-8' }, rawBody: method === 'HEAD' ? '' : body };
  } catch (error) {
    if (error instanceof RestError) throw error;
    if (error && typeof error.code === 'string' && error.severity) {
      throw new RestError(statusForSqlState(error.code, role !== 'anon'), {
        code: error.code,
        message: error.message,
        details: error.detail ?? null,
        hint: error.hint ?? null
      });
    }
    broken = error; // not an answer of PostgreSQL: the connection is not to be trusted
    throw error;
  } finally {
    client.release(broken ?? undefined);
  }
}
