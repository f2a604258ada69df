// Moves an element to the end of the document body while it exists, so a sheet over the whole
// window is never clipped by the pad's own box.

export function portal(node: HTMLElement): { destroy(): void } {
  document.body.appendChild(node);
  return {
    destroy() {
      node.remove();
    }
  };
}
