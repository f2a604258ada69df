// Moves an element to the end of the document body while it exists, so a sheet over the whole
// window is never clipped by the pad's own box. Moving a node drops the focus of anything inside it
// (a field focused as it was made, before the move): that element takes the focus back after it.

export function portal(node: HTMLElement): { destroy(): void } {
  const focused = document.activeElement;
  const refocus = focused instanceof HTMLElement && focused !== node && node.contains(focused) ? focused : null;
  document.body.appendChild(node);
  refocus?.focus();
  return {
    destroy() {
      node.remove();
    }
  };
}
