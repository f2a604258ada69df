import { describe, expect, it, vi } from 'vitest';
import { globalContextMenu } from './context-menu.svelte';

describe('globalContextMenu', () => {
  it('keeps one context menu: a new one replaces the old silently, a choice closes it', () => {
    const first = vi.fn();
    const second = vi.fn();
    globalContextMenu.open(10, 20, [{ id: 'delete', label: 'Delete', destructive: true }], first);
    globalContextMenu.open(30, 40, [{ id: 'copy', label: 'Duplicate' }], second);
    expect(globalContextMenu.current).toMatchObject({ open: true, x: 30, y: 40 });
    globalContextMenu.select('copy');
    expect(second).toHaveBeenCalledWith('copy');
    expect(first).not.toHaveBeenCalled();
    expect(globalContextMenu.current).toMatchObject({ open: false, x: 0, y: 0, items: [], onSelect: null });
    globalContextMenu.open(1, 1, [], first);
    globalContextMenu.dismiss();
    expect(first).toHaveBeenCalledWith('dismiss');
  });
});
