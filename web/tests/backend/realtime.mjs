// The realtime service over the Phoenix channel protocol that realtime-js speaks (serializer 1.0.0
// objects, and 2.0.0 JSON arrays): heartbeats, joining and leaving channels, access-token
// updates, broadcast between the members of a topic (and the HTTP broadcast endpoint), and row
// changes of the page's tables. A row change reaches a subscriber only when the subscriber's
// token may see the row (its `user_id` is the token's subject; the service role sees all) and
// the subscription's event and filter match.
import { WebSocketServer } from 'ws';

const FILTER = /^([A-Za-z_][A-Za-z0-9_]*)=(eq|neq|lt|lte|gt|gte|in)\.(.*)$/s;

function parseFilter(text) {
  if (!text) return null;
  const match = FILTER.exec(text);
  if (!match) return undefined;
  const [, column, op, value] = match;
  const values = op === 'in' ? value.replace(/^\(|\)$/g, '').split(',').map((v) => v.trim()) : [value];
  return { column, op, values };
}

function filterMatches(filter, record) {
  if (!filter) return true;
  if (!record || !(filter.column in record)) return false;
  const actual = record[filter.column];
  const text = actual === null ? 'null' : typeof actual === 'object' ? JSON.stringify(actual) : String(actual);
  const [expected] = filter.values;
  switch (filter.op) {
    case 'eq':
      return text === expected;
    case 'neq':
      return text !== expected;
    case 'in':
      return filter.values.includes(text);
    default: {
      const a = Number(text);
      const b = Number(expected);
      const [x, y] = Number.isNaN(a) || Number.isNaN(b) ? [text, expected] : [a, b];
      return filter.op === 'lt' ? x < y : filter.op === 'lte' ? x <= y : filter.op === 'gt' ? x > y : x >= y;
    }
  }
}

function mayReceive(claims, record) {
  if (claims.role === 'service_role') return true;
  return Boolean(claims.sub) && record?.user_id === claims.sub;
}

export class RealtimeService {
  /**
   * @param {{ verifyToken: (token: string) => Promise<object>, columnsOf: (schema: string, table: string) => Promise<object[]>, beforeSubscribing: () => Promise<void> }} deps
   */
  constructor(deps) {
    this.deps = deps;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 16 * 1024 * 1024 });
    this.sockets = new Set();
    this.nextBindingId = 1;
    this.wss.on('connection', (ws, request) => this.onConnection(ws, request));
  }

  /** Hands over an HTTP upgrade of /realtime/v1/websocket. */
  upgrade(request, socket, head) {
    this.wss.handleUpgrade(request, socket, head, (ws) => this.wss.emit('connection', ws, request));
  }

  hasChangeSubscribers() {
    for (const state of this.sockets) {
      for (const channel of state.channels.values()) if (channel.bindings.length) return true;
    }
    return false;
  }

  /** Whether any subscription may want changes of this table. */
  wantsTable(table) {
    for (const state of this.sockets) {
      for (const channel of state.channels.values()) {
        if (channel.bindings.some((b) => b.table === '*' || b.table === table)) return true;
      }
    }
    return false;
  }

  dropAll() {
    for (const state of this.sockets) state.ws.terminate();
  }

  close() {
    this.dropAll();
    this.wss.close();
  }

  onConnection(ws, request) {
    const url = new URL(request.url, 'http://localhost');
    const state = {
      ws,
      vsn: url.searchParams.get('vsn') ?? '1.0.0',
      apikey: url.searchParams.get('apikey') ?? '',
      channels: new Map()
    };
    this.sockets.add(state);
    ws.on('close', () => this.sockets.delete(state));
    ws.on('error', () => ws.terminate());
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      let message;
      try {
        const parsed = JSON.parse(data.toString());
        message = Array.isArray(parsed)
          ? { join_ref: parsed[0], ref: parsed[1], topic: parsed[2], event: parsed[3], payload: parsed[4] }
          : parsed;
      } catch {
        return;
      }
      this.onMessage(state, message).catch(() => ws.terminate());
    });
  }

  send(state, { topic, event, payload, ref = null, join_ref = null }) {
    if (state.ws.readyState !== state.ws.OPEN) return;
    const text =
      state.vsn === '2.0.0'
        ? JSON.stringify([join_ref, ref, topic, event, payload])
        : JSON.stringify({ topic, event, payload, ref, join_ref });
    state.ws.send(text);
  }

  reply(state, message, status, response = {}) {
    this.send(state, {
      topic: message.topic,
      event: 'phx_reply',
      payload: { status, response },
      ref: message.ref ?? null,
      join_ref: message.join_ref ?? null
    });
  }

  async claimsFor(token) {
    return this.deps.verifyToken(token);
  }

  async onMessage(state, message) {
    const { topic, event, payload } = message;
    if (topic === 'phoenix' && event === 'heartbeat') return this.reply(state, message, 'ok');
    if (event === 'phx_join') return this.join(state, message);
    const channel = state.channels.get(topic);
    if (event === 'phx_leave') {
      state.channels.delete(topic);
      return this.reply(state, message, 'ok');
    }
    if (!channel) return this.reply(state, message, 'error', { reason: 'unmatched topic' });
    if (event === 'access_token') {
      try {
        channel.claims = await this.claimsFor(String(payload?.access_token ?? ''));
      } catch {
        this.send(state, {
          topic,
          event: 'system',
          payload: { status: 'error', message: 'Invalid token', extension: 'system', channel: topic.replace(/^realtime:/, '') }
        });
      }
      return;
    }
    if (event === 'broadcast') {
      this.broadcast(topic, { type: 'broadcast', event: payload?.event, payload: payload?.payload }, state);
      if (channel.config?.broadcast?.ack) this.reply(state, message, 'ok');
      return;
    }
    // Presence and anything else: accepted and ignored.
    return this.reply(state, message, 'ok');
  }

  async join(state, message) {
    const { topic, payload } = message;
    const config = payload?.config ?? {};
    let claims;
    try {
      claims = await this.claimsFor(String(payload?.access_token ?? state.apikey));
    } catch (error) {
      return this.reply(state, message, 'error', { reason: `Invalid JWT: ${error.message}` });
    }
    const bindings = [];
    const echo = [];
    for (const requested of config.postgres_changes ?? []) {
      const filter = parseFilter(requested.filter);
      if (filter === undefined) {
        return this.reply(state, message, 'error', { reason: `Invalid filter: ${requested.filter}` });
      }
      const id = this.nextBindingId++;
      bindings.push({ id, event: requested.event ?? '*', schema: requested.schema ?? 'public', table: requested.table ?? '*', filter });
      echo.push({ ...requested, id });
    }
    if (bindings.length) await this.deps.beforeSubscribing();
    state.channels.set(topic, { joinRef: message.join_ref ?? message.ref, claims, config, bindings });
    this.reply(state, message, 'ok', echo.length ? { postgres_changes: echo } : {});
    if (echo.length) {
      this.send(state, {
        topic,
        event: 'system',
        payload: { status: 'ok', message: 'Subscribed to PostgreSQL', extension: 'postgres_changes', channel: topic.replace(/^realtime:/, '') }
      });
    }
  }

  /** Sends a broadcast to every member of the topic except the sender unless it asked for its own. */
  broadcast(topic, payload, sender = null) {
    for (const state of this.sockets) {
      const channel = state.channels.get(topic);
      if (!channel) continue;
      if (state === sender && !channel.config?.broadcast?.self) continue;
      this.send(state, { topic, event: 'broadcast', payload, join_ref: channel.joinRef });
    }
  }

  /** Delivers committed row changes (rows of realtime.changes). */
  async deliver(changes) {
    for (const change of changes) {
      const record = change.op === 'DELETE' ? change.old_record : change.record;
      let columns = null;
      for (const state of this.sockets) {
        for (const [topic, channel] of state.channels) {
          if (!mayReceive(channel.claims, record)) continue;
          const ids = channel.bindings
            .filter(
              (b) =>
                (b.schema === '*' || b.schema === change.table_schema) &&
                (b.table === '*' || b.table === change.table_name) &&
                (b.event === '*' || b.event === change.op) &&
                filterMatches(b.filter, record)
            )
            .map((b) => b.id);
          if (ids.length === 0) continue;
          columns ??= await this.deps.columnsOf(change.table_schema, change.table_name);
          const data = {
            schema: change.table_schema,
            table: change.table_name,
            commit_timestamp: new Date(change.committed_at).toISOString(),
            type: change.op,
            columns,
            errors: null
          };
          if (change.op !== 'DELETE') data.record = change.record;
          if (change.op !== 'INSERT') data.old_record = change.old_record;
          this.send(state, { topic, event: 'postgres_changes', payload: { ids, data }, join_ref: channel.joinRef });
        }
      }
    }
  }
}
