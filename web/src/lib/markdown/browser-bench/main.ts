// The page of the client-side markdown benchmark: builds one note's preview into the document,
// either by mounting the preview component or by markdown-it's HTML assigned to innerHTML, and
// reports how long it took until the elements were in the document and until the next frame
// was painted.
//
// Both sides get the same work: the app's page stylesheet (tokens, fonts and the preview's own
// sheet) is loaded, and both build into the same kind of container — the preview's root, a `div`
// with the preview's classes attached to the document before the clock starts — so its rules
// reach markdown-it's elements wherever they match them (`code`, `pre code`).
import MarkdownIt from 'markdown-it';
import { flushSync, mount, unmount } from 'svelte';
import MarkdownPreview from '$lib/components/markdown/MarkdownPreview.svelte';
import '$lib/styles/fonts.css';
import '$lib/styles/tokens.css';

export type BenchSide = 'default' | 'scribble' | 'markdown-it';
export interface BenchTiming {
  built: number;
  painted: number;
  elements: number;
}

const target = document.getElementById('target')!;
const markdownIt = new MarkdownIt();
let mounted: ReturnType<typeof mount> | null = null;

// Resolves once the frame after the current task has been painted: a task queued from inside
// requestAnimationFrame runs after that frame's style, layout and paint.
function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
  });
}

function clear(): void {
  if (mounted) unmount(mounted);
  mounted = null;
  target.replaceChildren();
}

// markdown-it's container: the element the preview component makes as its root.
function previewRoot(): HTMLElement {
  const root = document.createElement('div');
  root.className = 'md-preview md-preview--default';
  root.setAttribute('aria-label', 'Markdown preview');
  return target.appendChild(root);
}

async function build(source: string, side: BenchSide): Promise<BenchTiming> {
  clear();
  const root = side === 'markdown-it' ? previewRoot() : null;
  await nextPaint();
  const start = performance.now();
  if (root) root.innerHTML = markdownIt.render(source);
  else {
    mounted = mount(MarkdownPreview, { target, props: { source, variant: side as 'default' | 'scribble', inkCount: 4 } });
    flushSync();
  }
  const built = performance.now() - start;
  await nextPaint();
  const painted = performance.now() - start;
  const elements = target.getElementsByTagName('*').length;
  clear();
  return { built, painted, elements };
}

// The page's fonts load on first use; the benchmark waits for them before its first run.
async function fontsLoaded(): Promise<void> {
  const root = previewRoot();
  root.textContent = 'Fonts';
  await nextPaint();
  await document.fonts.ready;
  clear();
}

Object.assign(window, { __build: build, __fontsLoaded: fontsLoaded });
