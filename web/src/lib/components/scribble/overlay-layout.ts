// Keeping the transparent text area and the rendered layer under it the same height, line for
// line: the line height is measured with a hidden "line mirror" that copies the text area's type.

const COPIED = ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontVariantLigatures', 'letterSpacing', 'wordSpacing', 'textTransform', 'textIndent', 'tabSize'] as const;

/** The line height as a multiple of the font size, before it is measured in pixels. */
export const LINE_RATIO = 1.7;

/**
 * The text area's line height in px, from the mirror holding "X"; fallbacks as the CSS gives them.
 * The mirror takes the ratio, not the text area's line height: that is the measured pixel value
 * written back, which would stay the same when the text size changes.
 */
export function measureLineHeight(textarea: HTMLTextAreaElement, mirror: HTMLElement): number {
  const computed = getComputedStyle(textarea);
  for (const property of COPIED) mirror.style[property] = computed[property];
  mirror.style.lineHeight = String(LINE_RATIO);
  const content = textarea.clientWidth - (parseFloat(computed.paddingLeft) || 0) - (parseFloat(computed.paddingRight) || 0);
  mirror.style.width = `${Math.max(1, content)}px`;
  const measured = mirror.getBoundingClientRect().height;
  if (measured > 0) return measured;
  const line = parseFloat(computed.lineHeight);
  if (Number.isFinite(line) && line > 0) return line;
  const size = parseFloat(computed.fontSize);
  return Number.isFinite(size) && size > 0 ? LINE_RATIO * size : 24;
}
