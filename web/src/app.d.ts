// See https://svelte.dev/docs/kit/types#app.d.ts
import type { ScribbleDragPayload } from '$lib/events/page-events';
import type { PageLogEntry } from '$lib/components/board/page-log';
import type { BridgeRecord } from '$lib/services/native-bridge';
import type { QuorvelShell } from '$lib/shell/core';
import type { AuthStatus } from '$lib/stores/auth.svelte';
import type { TestHooks } from '$lib/stores/test-hooks';

declare global {
  namespace App {}

  // Every global the page keeps on the window, each with the one module that writes it (the
  // others only read it, through that module where it offers a reader).
  interface Window {
    /** The desktop shell's injected bridge; the page never writes it (`shell/fake-shell.ts` stands in for it in unit tests). */
    __QUORVEL_SHELL__?: QuorvelShell;
    /** The shell functions the bridge has resolved. Writer: `services/native-bridge.ts`. */
    __QUORVEL_BRIDGE__?: BridgeRecord;
    /** While true, task and notes changes stay on this device. Writer: `components/onboarding/demo-scripts.ts`. */
    __QUORVEL_SUPPRESS_REMOTE_SYNC__?: boolean;
    /** The page's in-memory event log, its last 200 entries. Writer: `components/board/page-log.ts`. */
    __QUORVEL_LOG?: PageLogEntry[];
    /** The ink being dragged. Writer of the four ink drag globals: `inks/ink-drag.ts`. */
    __QUORVEL_ACTIVE_INK_DRAG__?: string | null;
    /** The ink of a press that may become a drag. */
    __QUORVEL_ACTIVE_INK_PRIME__?: string | null;
    /** Where the ink drag began: "palette", or "task:" and the task id. */
    __QUORVEL_ACTIVE_INK_ORIGIN__?: string | null;
    /** The pointer of a pointer drag; -1 for a native drag. */
    __QUORVEL_ACTIVE_INK_POINTER__?: number | null;
    /** The note text of a scribble drag under way. Writer: `inks/ink-drag.ts`. */
    __QUORVEL_ACTIVE_SCRIBBLE__?: ScribbleDragPayload | null;
    /** Shows the metrics summary in the developer block while true; set from outside the page only. */
    __QUORVEL_DEBUG_METRICS__?: boolean;
    /** The task store's actions for tests (not writable). Writer: `stores/test-hooks.ts`. */
    __QUORVEL_TEST_HOOKS__?: TestHooks;
    /** Sets the account status in tests. Writer: `stores/auth.svelte.ts`. */
    __QUORVEL_AUTH_TEST__?: { setStatus(status: AuthStatus): void };
  }
}

export {};
