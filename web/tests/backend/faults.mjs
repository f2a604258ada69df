// Faults injected per route. A route name is a path of segments joined by ':' —
//   rest:<table>:<METHOD>             e.g. rest:tasks:POST, rest:scribbles:GET
//   auth:token:<grant_type>           auth:token:password, auth:token:refresh_token, auth:token:pkce
//   auth:<endpoint>                   auth:signup, auth:user, auth:logout, auth:verify
//   functions:<name>                  functions:delete-account
//   realtime:websocket, realtime:broadcast
// and a fault set on a prefix (`rest`, `rest:tasks`, `*` for everything) covers every route under
// it; the longest matching prefix wins.
//
// A fault is { kind, when?, times?, status?, code?, message?, body? }:
//   kind 'hang'      the request is never answered
//   kind 'status'    answered with HTTP `status` (default 503) and `body`
//   kind 'sqlstate'  PostgreSQL raises SQLSTATE `code` inside the request's transaction
//   kind 'drop'      the connection is cut without an answer
//   when 'before' (default) acts before the request takes effect; 'after' lets it take effect
//   (committed) and then hangs, drops or replaces the answer
//   times            acts on that many requests, then clears itself

export function routeOf(method, url) {
  const path = url.pathname;
  const part = (prefix) => decodeURIComponent(path.slice(prefix.length).split('/')[0] ?? '');
  if (path.startsWith('/rest/v1/')) return `rest:${part('/rest/v1/')}:${method}`;
  if (path === '/auth/v1/token') return `auth:token:${url.searchParams.get('grant_type') ?? ''}`;
  if (path.startsWith('/auth/v1/')) return `auth:${part('/auth/v1/')}`;
  if (path.startsWith('/functions/v1/')) return `functions:${part('/functions/v1/')}`;
  if (path === '/realtime/v1/api/broadcast') return 'realtime:broadcast';
  if (path.startsWith('/realtime/v1/')) return 'realtime:websocket';
  return 'other';
}

const KINDS = new Set(['hang', 'status', 'sqlstate', 'drop']);

export function checkFault(fault) {
  if (fault === null) return null;
  if (!fault || !KINDS.has(fault.kind)) throw new Error(`unknown fault ${JSON.stringify(fault)}`);
  if (fault.when && fault.when !== 'before' && fault.when !== 'after') throw new Error(`unknown fault time ${fault.when}`);
  if (fault.kind === 'sqlstate' && !/^[0-9A-Z]{5}$/.test(String(fault.code))) throw new Error(`bad SQLSTATE ${fault.code}`);
  if (fault.kind === 'sqlstate' && fault.when === 'after') throw new Error('a SQLSTATE fault acts before the commit');
  return { ...fault };
}

export class FaultTable {
  constructor() {
    this.faults = new Map();
  }

  set(route, fault) {
    const checked = checkFault(fault);
    if (checked === null) this.faults.delete(route);
    else this.faults.set(route, checked);
  }

  clear() {
    this.faults.clear();
  }

  /** The fault for this request, counting down a limited one. */
  take(routeName) {
    let best = null;
    let bestScore = -1;
    for (const [prefix, fault] of this.faults) {
      const matches = prefix === '*' || routeName === prefix || routeName.startsWith(`${prefix}:`);
      const score = prefix === '*' ? 0 : prefix.length;
      if (matches && score > bestScore) {
        best = [prefix, fault];
        bestScore = score;
      }
    }
    if (!best) return null;
    const [prefix, fault] = best;
    if (typeof fault.times === 'number') {
      fault.times -= 1;
      if (fault.times <= 0) this.faults.delete(prefix);
    }
    return fault;
  }
}
