// The auth service as supabase-js's auth client uses it here: e-mail and password sign-up (with
// or without confirmation by e-mail), password sign-in, refresh-token rotation, the PKCE code
// exchange, one-time token verification (the e-mail link, both as a link to open and as a token
// hash to verify), the current user and sign-out. Users, sessions and tokens live in PostgreSQL's
// `auth` schema, so they survive a restart of the server. No e-mail is sent: the links a real
// service would mail wait in auth.one_time_tokens for the tests to read.
import { createHash, randomBytes, randomUUID, scrypt as scryptCallback, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import { SignJWT, jwtVerify, errors as joseErrors } from 'jose';

const scrypt = promisify(scryptCallback);
const SCRYPT_OPTIONS = { N: 1024, r: 8, p: 1 };
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const REFRESH_REUSE_SECONDS = 10;
const ONE_TIME_TOKEN_SECONDS = 3600;
const FLOW_STATE_SECONDS = 300;
// Which verification types a one-time token of each kind answers to.
const TOKEN_TYPES = { signup: ['signup', 'email'], magiclink: ['magiclink', 'email'] };

export class AuthError extends Error {
  constructor(status, errorCode, message, extra = {}) {
    super(message);
    this.status = status;
    this.body = { code: status, error_code: errorCode, msg: message, ...extra };
  }
}

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const base64url = (buffer) => Buffer.from(buffer).toString('base64url');
const iso = (value) => (value instanceof Date ? value.toISOString() : (value ?? null));

export async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = await scrypt(password, salt, 32, SCRYPT_OPTIONS);
  return `scrypt$${salt.toString('base64')}$${hash.toString('base64')}`;
}

async function passwordMatches(password, stored) {
  const [scheme, salt, hash] = String(stored).split('$');
  if (scheme !== 'scrypt' || !salt || !hash) return false;
  const expected = Buffer.from(hash, 'base64');
  const actual = await scrypt(password, Buffer.from(salt, 'base64'), expected.length, SCRYPT_OPTIONS);
  return timingSafeEqual(actual, expected);
}

export function userJson(row) {
  return {
    id: row.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: row.email,
    email_confirmed_at: iso(row.email_confirmed_at),
    phone: '',
    confirmation_sent_at: iso(row.confirmation_sent_at),
    confirmed_at: iso(row.email_confirmed_at),
    last_sign_in_at: iso(row.last_sign_in_at),
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: row.raw_user_meta_data ?? {},
    identities: [
      {
        identity_id: row.id,
        id: row.id,
        user_id: row.id,
        identity_data: { email: row.email, email_verified: Boolean(row.email_confirmed_at), sub: row.id },
        provider: 'email',
        email: row.email,
        created_at: iso(row.created_at),
        updated_at: iso(row.updated_at)
      }
    ],
    created_at: iso(row.created_at),
    updated_at: iso(row.updated_at),
    is_anonymous: false
  };
}

export class AuthService {
  /**
   * @param {import('pg').Pool} pool  connections as `authenticator` (owner of nothing, granted the auth tables)
   * @param {{ jwtSecret: string, publicUrl: string, autoConfirm: boolean, accessTokenSeconds: number }} config
   */
  constructor(pool, config) {
    this.pool = pool;
    this.config = config;
    this.key = new TextEncoder().encode(config.jwtSecret);
    this.verified = new Map();
  }

  /**
   * Verifies a token of this service; gives its claims or fails with a reason. A token once
   * verified is remembered (its signature cannot change), its expiry still checked on each use.
   */
  async verifyToken(token) {
    const known = this.verified.get(token);
    if (known && (known.exp === undefined || known.exp > Date.now() / 1000)) return known;
    const { payload } = await jwtVerify(token, this.key, { algorithms: ['HS256'] });
    if (this.verified.size >= 2000) this.verified.clear();
    this.verified.set(token, payload);
    return payload;
  }

  async signAccessToken(user, sessionId, method) {
    const now = Math.floor(Date.now() / 1000);
    const expiresIn = this.config.accessTokenSeconds;
    const token = await new SignJWT({
      email: user.email,
      phone: '',
      app_metadata: { provider: 'email', providers: ['email'] },
      user_metadata: user.raw_user_meta_data ?? {},
      role: 'authenticated',
      aal: 'aal1',
      amr: [{ method, timestamp: now }],
      session_id: sessionId,
      is_anonymous: false
    })
      .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
      .setSubject(user.id)
      .setAudience('authenticated')
      .setIssuer(`${this.config.publicUrl}/auth/v1`)
      .setIssuedAt(now)
      .setExpirationTime(now + expiresIn)
      .sign(this.key);
    return { token, expiresIn, expiresAt: now + expiresIn };
  }

  async issueSession(client, user, method, sessionId = null, parentToken = null) {
    if (!sessionId) {
      sessionId = randomUUID();
      await client.query('INSERT INTO auth.sessions (id, user_id) VALUES ($1, $2)', [sessionId, user.id]);
    }
    const refreshToken = base64url(randomBytes(16));
    await client.query('INSERT INTO auth.refresh_tokens (token, session_id, parent) VALUES ($1, $2, $3)', [
      refreshToken,
      sessionId,
      parentToken
    ]);
    const access = await this.signAccessToken(user, sessionId, method);
    return {
      access_token: access.token,
      token_type: 'bearer',
      expires_in: access.expiresIn,
      expires_at: access.expiresAt,
      refresh_token: refreshToken,
      user: userJson(user)
    };
  }

  async transaction(work) {
    const client = await this.pool.connect();
    try {
      await client.query('BEGIN');
      const result = await work(client);
      await client.query('COMMIT');
      return result;
    } catch (error) {
      await client.query('ROLLBACK').catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  /**
   * Dispatches one auth request. `path` is the part after /auth/v1. Gives { status, body, headers? }.
   */
  async handle({ method, path, searchParams, body, bearer }) {
    if (method === 'POST' && path === '/signup') return { status: 200, body: await this.signUp(body, searchParams) };
    if (method === 'POST' && path === '/token') {
      const grant = searchParams.get('grant_type');
      if (grant === 'password') return { status: 200, body: await this.passwordGrant(body) };
      if (grant === 'refresh_token') return { status: 200, body: await this.refreshGrant(body) };
      if (grant === 'pkce') return { status: 200, body: await this.pkceGrant(body) };
      throw new AuthError(400, 'validation_failed', 'unsupported_grant_type');
    }
    if (method === 'GET' && path === '/user') return { status: 200, body: await this.currentUser(bearer) };
    if (method === 'POST' && path === '/logout') {
      await this.logout(bearer, searchParams.get('scope') ?? 'global');
      return { status: 204 };
    }
    if (method === 'POST' && path === '/verify') return { status: 200, body: await this.verifyPost(body) };
    if (method === 'GET' && path === '/verify') return this.verifyLink(searchParams);
    if (method === 'GET' && path === '/health') return { status: 200, body: { name: 'GoTrue', description: 'test double' } };
    if (method === 'GET' && path === '/settings') {
      return { status: 200, body: { external: { email: true }, disable_signup: false, mailer_autoconfirm: this.config.autoConfirm } };
    }
    throw new AuthError(404, 'not_found', 'Not found');
  }

  async signUp(body, searchParams) {
    const email = String(body?.email ?? '').trim().toLowerCase();
    const password = String(body?.password ?? '');
    if (!EMAIL.test(email)) throw new AuthError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    if (password.length < 6) {
      throw new AuthError(422, 'weak_password', 'Password should be at least 6 characters.', {
        weak_password: { reasons: ['length'] }
      });
    }
    const passwordHash = await hashPassword(password);
    const redirectTo = searchParams.get('redirect_to');
    const challenge = body?.code_challenge || null;
    const challengeMethod = body?.code_challenge_method || null;
    return this.transaction(async (client) => {
      const existing = (await client.query('SELECT * FROM auth.users WHERE email = $1 FOR UPDATE', [email])).rows[0];
      if (existing?.email_confirmed_at) throw new AuthError(422, 'user_already_exists', 'User already registered');
      const metadata = JSON.stringify(body?.data ?? {});
      let user;
      if (existing) {
        user = (
          await client.query(
            `UPDATE auth.users SET encrypted_password = $2, raw_user_meta_data = $3, updated_at = now(),
               email_confirmed_at = CASE WHEN $4 THEN now() END
             WHERE id = $1 RETURNING *`,
            [existing.id, passwordHash, metadata, this.config.autoConfirm]
          )
        ).rows[0];
      } else {
        user = (
          await client.query(
            `INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
             VALUES ($1, $2, $3, CASE WHEN $4 THEN now() END) RETURNING *`,
            [email, passwordHash, metadata, this.config.autoConfirm]
          )
        ).rows[0];
      }
      if (this.config.autoConfirm) return this.issueSession(client, user, 'password');
      // Confirmation pending: the link a real service would e-mail.
      const token = base64url(randomBytes(24));
      await client.query(
        `INSERT INTO auth.one_time_tokens (user_id, token_type, token, token_hash, redirect_to, code_challenge, code_challenge_method)
         VALUES ($1, 'signup', $2, $3, $4, $5, $6)`,
        [user.id, token, sha256(token), redirectTo, challenge, challengeMethod]
      );
      user = (await client.query('UPDATE auth.users SET confirmation_sent_at = now() WHERE id = $1 RETURNING *', [user.id])).rows[0];
      return userJson(user);
    });
  }

  async passwordGrant(body) {
    const email = String(body?.email ?? '').trim().toLowerCase();
    const password = String(body?.password ?? '');
    return this.transaction(async (client) => {
      const user = (await client.query('SELECT * FROM auth.users WHERE email = $1', [email])).rows[0];
      if (!user || !(await passwordMatches(password, user.encrypted_password))) {
        throw new AuthError(400, 'invalid_credentials', 'Invalid login credentials');
      }
      if (!user.email_confirmed_at) throw new AuthError(400, 'email_not_confirmed', 'Email not confirmed');
      const signedIn = (await client.query('UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1 RETURNING *', [user.id])).rows[0];
      return this.issueSession(client, signedIn, 'password');
    });
  }

  async refreshGrant(body) {
    const presented = String(body?.refresh_token ?? '');
    if (!presented) throw new AuthError(400, 'validation_failed', 'Refresh Token is required');
    const result = await this.transaction(async (client) => {
      const row = (
        await client.query(
          `SELECT t.*, extract(epoch FROM now() - t.updated_at) AS age, s.user_id
           FROM auth.refresh_tokens t JOIN auth.sessions s ON s.id = t.session_id WHERE t.token = $1 FOR UPDATE OF t`,
          [presented]
        )
      ).rows[0];
      if (!row) throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      if (row.revoked && Number(row.age) > REFRESH_REUSE_SECONDS) {
        // A token used twice outside the grace period: the session is taken to be stolen.
        // (The deletion must be committed, so the refusal is thrown after the transaction.)
        await client.query('DELETE FROM auth.sessions WHERE id = $1', [row.session_id]);
        return null;
      }
      const user = (await client.query('SELECT * FROM auth.users WHERE id = $1', [row.user_id])).rows[0];
      if (!user) throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      if (!row.revoked) {
        await client.query('UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE token = $1', [presented]);
      }
      return this.issueSession(client, user, 'token_refresh', row.session_id, presented);
    });
    if (!result) throw new AuthError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
    return result;
  }

  async pkceGrant(body) {
    const code = String(body?.auth_code ?? '');
    const verifier = String(body?.code_verifier ?? '');
    if (!code || !verifier) {
      throw new AuthError(400, 'validation_failed', 'invalid request: both auth code and code verifier should be non-empty');
    }
    return this.transaction(async (client) => {
      const flow = (
        await client.query(
          'SELECT *, extract(epoch FROM now() - created_at) AS age FROM auth.flow_state WHERE auth_code = $1 FOR UPDATE',
          [code]
        )
      ).rows[0];
      if (!flow) throw new AuthError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found');
      if (Number(flow.age) > FLOW_STATE_SECONDS) {
        await client.query('DELETE FROM auth.flow_state WHERE auth_code = $1', [code]);
        throw new AuthError(400, 'flow_state_expired', 'invalid flow state, flow state has expired');
      }
      const computed =
        flow.code_challenge_method.toLowerCase() === 's256'
          ? createHash('sha256').update(verifier).digest('base64url')
          : verifier;
      if (computed !== flow.code_challenge) {
        throw new AuthError(400, 'bad_code_verifier', 'code challenge does not match previously saved code verifier');
      }
      await client.query('DELETE FROM auth.flow_state WHERE auth_code = $1', [code]);
      const user = (await client.query('UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1 RETURNING *', [flow.user_id])).rows[0];
      return this.issueSession(client, user, flow.authentication_method);
    });
  }

  /** Marks a one-time token used and confirms its user; gives { user, tokenRow } or fails. */
  async consumeOneTimeToken(client, where, params, type) {
    const row = (
      await client.query(
        `SELECT *, extract(epoch FROM now() - created_at) AS age FROM auth.one_time_tokens WHERE ${where} FOR UPDATE`,
        params
      )
    ).rows[0];
    const accepted = row ? (TOKEN_TYPES[row.token_type] ?? [row.token_type]) : [];
    if (!row || row.used || Number(row.age) > ONE_TIME_TOKEN_SECONDS || !accepted.includes(type)) {
      throw new AuthError(403, 'otp_expired', 'Email link is invalid or has expired');
    }
    await client.query('UPDATE auth.one_time_tokens SET used = true WHERE id = $1', [row.id]);
    const user = (
      await client.query(
        `UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now(), updated_at = now()
         WHERE id = $1 RETURNING *`,
        [row.user_id]
      )
    ).rows[0];
    return { user, tokenRow: row };
  }

  async verifyPost(body) {
    const type = String(body?.type ?? '');
    return this.transaction(async (client) => {
      let consumed;
      if (body?.token_hash) {
        consumed = await this.consumeOneTimeToken(client, 'token_hash = $1', [String(body.token_hash)], type);
      } else if (body?.token && body?.email) {
        consumed = await this.consumeOneTimeToken(
          client,
          'token = $1 AND user_id = (SELECT id FROM auth.users WHERE email = $2)',
          [String(body.token), String(body.email).trim().toLowerCase()],
          type
        );
      } else {
        throw new AuthError(400, 'validation_failed', 'Verify requires a token or a token hash');
      }
      return this.issueSession(client, consumed.user, 'otp');
    });
  }

  /** The e-mailed link: confirms, then redirects with a PKCE code or with the session itself. */
  async verifyLink(searchParams) {
    const type = String(searchParams.get('type') ?? '');
    const token = String(searchParams.get('token') ?? '');
    const requestedRedirect = searchParams.get('redirect_to');
    try {
      return await this.transaction(async (client) => {
        const { user, tokenRow } = await this.consumeOneTimeToken(client, 'token = $1', [token], type);
        const target = requestedRedirect || tokenRow.redirect_to || this.config.publicUrl;
        if (tokenRow.code_challenge) {
          const code = randomUUID();
          await client.query(
            `INSERT INTO auth.flow_state (auth_code, user_id, code_challenge, code_challenge_method, authentication_method)
             VALUES ($1, $2, $3, $4, $5)`,
            [code, user.id, tokenRow.code_challenge, tokenRow.code_challenge_method ?? 'plain', tokenRow.token_type]
          );
          const url = new URL(target);
          url.searchParams.set('code', code);
          return { status: 303, headers: { Location: url.href } };
        }
        const session = await this.issueSession(client, user, 'otp');
        const fragment = new URLSearchParams({
          access_token: session.access_token,
          expires_at: String(session.expires_at),
          expires_in: String(session.expires_in),
          refresh_token: session.refresh_token,
          token_type: 'bearer',
          type
        });
        return { status: 303, headers: { Location: `${target.split('#')[0]}#${fragment}` } };
      });
    } catch (error) {
      if (!(error instanceof AuthError) || !requestedRedirect) throw error;
      const fragment = new URLSearchParams({
        error: 'access_denied',
        error_code: error.body.error_code,
        error_description: error.message
      });
      return { status: 303, headers: { Location: `${requestedRedirect.split('#')[0]}#${fragment}` } };
    }
  }

  /** Claims of a bearer token, or the service's 401/403 answers. */
  async claimsOf(bearer) {
    if (!bearer) throw new AuthError(401, 'no_authorization', 'This endpoint requires a Bearer token');
    try {
      return await this.verifyToken(bearer);
    } catch (error) {
      const reason = error instanceof joseErrors.JWTExpired ? 'token is expired' : 'unable to parse or verify signature';
      throw new AuthError(403, 'bad_jwt', `invalid JWT: ${reason}`);
    }
  }

  async currentUser(bearer) {
    const claims = await this.claimsOf(bearer);
    if (!claims.sub) throw new AuthError(403, 'bad_jwt', 'invalid claim: missing sub claim');
    const { rows } = await this.pool.query(
      `SELECT u.*, (SELECT count(*) FROM auth.sessions s WHERE s.id = $2::uuid) AS sessions FROM auth.users u WHERE u.id = $1`,
      [claims.sub, claims.session_id ?? null]
    );
    if (!rows[0]) throw new AuthError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    if (claims.session_id && Number(rows[0].sessions) === 0) {
      throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    }
    return userJson(rows[0]);
  }

  async logout(bearer, scope) {
    const claims = await this.claimsOf(bearer);
    if (!claims.sub) return;
    if (scope === 'local') await this.pool.query('DELETE FROM auth.sessions WHERE id = $1', [claims.session_id]);
    else if (scope === 'others') {
      await this.pool.query('DELETE FROM auth.sessions WHERE user_id = $1 AND id <> $2', [claims.sub, claims.session_id]);
    } else await this.pool.query('DELETE FROM auth.sessions WHERE user_id = $1', [claims.sub]);
  }

  /** The account-deletion edge function: removes the signed-in user and, through the foreign keys, their rows. */
  async deleteAccount(bearer) {
    let claims;
    try {
      claims = await this.claimsOf(bearer);
    } catch {
      return { status: 401, body: { error: 'Unauthorized' } };
    }
    if (!claims.sub || claims.role !== 'authenticated') return { status: 401, body: { error: 'Unauthorized' } };
    const { rowCount } = await this.pool.query('DELETE FROM auth.users WHERE id = $1', [claims.sub]);
    if (rowCount === 0) return { status: 404, body: { error: 'User not found' } };
    return { status: 200, body: { success: true } };
  }
}
