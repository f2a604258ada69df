// The three workspace tabs of the title bar, in their order.

export type TabId = 'tasks' | 'scribble' | 'calendar';

export const TABS: readonly { id: TabId; label: string }[] = [
  { id: 'tasks', label: 'Tasks' },
  { id: 'scribble', label: 'Scribble' },
  { id: 'calendar', label: 'Calendar' }
];

export function isTabId(value: unknown): value is TabId {
  return TABS.some((tab) => tab.id === value);
}

export type AccountStatus = 'loading' | 'authenticated' | 'signed-out' | 'error' | 'disabled';

export function accountLabel(status: AccountStatus): string {
  if (status === 'authenticated') return 'Manage sync account';
  if (status === 'signed-out') return 'Sign in to enable sync';
  return 'Check sync status';
}

/** Whether the user agent names a Mac (then the system draws the window buttons). */
export function isMacUserAgent(userAgent: string): boolean {
  return /macintosh|mac os x/i.test(userAgent);
}
