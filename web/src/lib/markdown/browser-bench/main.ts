// The page of the client-side markdown benchmark: builds one note's preview into the document,
// either by mounting the preview component or by markdown-it's HTML assigned to innerHTML, and
// reports how long it took until the elements were in the document and until the next frame
// was painted.
import MarkdownIt from 'markdown-it';
import { flushSync, mount, unmount } from 'svelte';
import MarkdownPreview from '$lib/components/markdown/MarkdownPreview.svelte';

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

async function build(source: string, side: BenchSide): Promise<BenchTiming> {
  clear();
  await nextPaint();
  const start = performance.now();
  if (side === 'markdown-it') target.innerHTML = markdownIt.render(source);
  else {
    mounted = mount(MarkdownPreview, { target, props: { source, variant: side, inkCount: 4 } });
    flushSync();
  }
  const built = performance.now() - start;
  await nextPaint();
  const painted = performance.now() - start;
  const elements = target.getElementsByTagName('*').length;
  clear();
  return { built, painted, elements };
}

Object.assign(window, { __build: build });
