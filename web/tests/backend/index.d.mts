// Types of index.mjs, for the TypeScript tests that start the local test backend.
export type Fault =
  | { kind: 'hang' | 'drop'; when?: 'before' | 'after'; times?: number }
  | { kind: 'status'; status?: number; body?: unknown; when?: 'before' | 'after'; times?: number }
  | { kind: 'sqlstate'; code: string; message?: string; times?: number };

export interface TestEmail {
  type: string;
  /** The link the e-mail would carry; opening it confirms and redirects (code or tokens). */
  verifyUrl: string;
  /** What a `token_hash` callback link would carry. */
  tokenHash: string;
  redirectTo: string | null;
  used: boolean;
  createdAt: string;
}

export interface TestBackend {
  /** Base address, as PUBLIC_SUPABASE_URL. */
  url: string;
  /** Public anonymous key, as PUBLIC_SUPABASE_ANON_KEY. */
  anonKey: string;
  serviceKey: string;
  jwtSecret: string;
  clusterRoot: string;
  /** Superuser connection string of the cluster. */
  databaseUrl: string;
  /** With `control: true`: where and with which bearer token other processes reach the controls. */
  controlUrl?: string;
  controlToken?: string;
  /** SQL as the superuser (no row-level security); gives the rows. */
  sql<Row = Record<string, any>>(text: string, params?: unknown[]): Promise<Row[]>;
  /** Sets, or with null clears, the fault of a route (see faults.mjs). */
  setFault(route: string, fault: Fault | null): Promise<void>;
  clearFaults(): Promise<void>;
  setAuthConfig(config: { autoConfirm?: boolean; accessTokenSeconds?: number }): Promise<void>;
  emails(email: string): Promise<TestEmail[]>;
  /** An account made directly (confirmed unless told otherwise); gives its id. */
  createUser(email: string, password: string, options?: { confirmed?: boolean }): Promise<string>;
  kill(options?: { database?: boolean }): Promise<void>;
  restart(): Promise<void>;
  stop(): Promise<void>;
  logs(): string;
}

export function startBackend(options?: {
  /** A fixed port (default: a free one). */
  port?: number;
  /** A fixed signing secret, so the keys are known before the start (default: random per run). */
  jwtSecret?: string;
  autoConfirm?: boolean;
  accessTokenSeconds?: number;
  /** Also serve the controls over HTTP, for attachBackend in other processes. */
  control?: boolean;
}): Promise<TestBackend>;

/** What another process needs to use a backend started with `control: true`. */
export interface BackendInfo {
  url: string;
  anonKey: string;
  serviceKey: string;
  controlUrl: string;
  controlToken: string;
}

/** The controls of a backend another process started (stop() only lets go). */
export function attachBackend(info: BackendInfo): Omit<TestBackend, 'logs' | 'jwtSecret' | 'clusterRoot' | 'databaseUrl'> & {
  logs(): Promise<string>;
};

/** The anonymous key of a backend started with this `jwtSecret`. */
export function anonKeyFor(jwtSecret: string): Promise<string>;
