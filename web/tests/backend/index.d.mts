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
  /** SQL as the superuser (no row-level security); gives the rows. */
  sql<Row = Record<string, any>>(text: string, params?: unknown[]): Promise<Row[]>;
  /** Sets, or with null clears, the fault of a route (see faults.mjs). */
  setFault(route: string, fault: Fault | null): Promise<void>;
  clearFaults(): Promise<void>;
  setAuthConfig(config: { autoConfirm?: boolean; accessTokenSeconds?: number }): Promise<void>;
  emails(email: string): Promise<TestEmail[]>;
  kill(options?: { database?: boolean }): Promise<void>;
  restart(): Promise<void>;
  stop(): Promise<void>;
  logs(): string;
}

export function startBackend(options?: {
  port?: number;
  autoConfirm?: boolean;
  accessTokenSeconds?: number;
}): Promise<TestBackend>;
