// A page holding only the markdown preview, for tests in a real browser: the test renders a
// source through `window.__renderPreview` and reads the page.
import { flushSync, mount, unmount } from 'svelte';
import MarkdownPreview from '$lib/components/markdown/MarkdownPreview.svelte';

type Variant = 'default' | 'scribble';

let current: ReturnType<typeof mount> | null = null;

function renderPreview(source: string, variant: Variant): void {
  if (current) unmount(current);
  current = mount(MarkdownPreview, { target: document.getElementById('preview')!, props: { source, variant, inkCount: 4 } });
  flushSync();
}

Object.assign(window, { __renderPreview: renderPreview });
