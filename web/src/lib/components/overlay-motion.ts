// Whether the user asked for reduced motion: overlays then appear and leave without moving.
export function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}
