// A value that components read reactively (`store.current`) and plain modules follow through the
// store contract (`subscribe` hears the current value at once, then every change). Subscribers are
// called synchronously on every write, so the order of updates is the order of writes.

export interface ReadableValue<T> {
  readonly current: T;
  subscribe(run: (value: T) => void): () => void;
}

export class ValueStore<T> implements ReadableValue<T> {
  #value: T = $state.raw() as T;
  readonly #subscribers = new Set<(value: T) => void>();

  constructor(initial: T) {
    this.#value = initial;
  }

  get current(): T {
    return this.#value;
  }

  set(value: T): void {
    this.#value = value;
    for (const run of [...this.#subscribers]) run(value);
  }

  subscribe(run: (value: T) => void): () => void {
    this.#subscribers.add(run);
    run(this.#value);
    return () => {
      this.#subscribers.delete(run);
    };
  }
}
