// Keeping the transparent text area and the rendered layer under it the same height, line for
// line. The line height is measured with a hidden "line mirror" that copies the text area's type;
// the bottom spaces make both layers scroll the same distance.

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

export interface ExtraSpace {
  textarea: number;
  layer: number;
}

/**
 * The bottom space each side needs so both scroll alike: the shorter one gets the difference when
 * the rendered layer is taller by 8 px or more, or shorter at all; capped at 12,000 px.
 */
export function extraSpace(textareaHeight: number, layerHeight: number): ExtraSpace {
  const difference = Math.min(12000, Math.abs(layerHeight - textareaHeight));
  if (layerHeight - textareaHeight >= 8) return { textarea: difference, layer: 0 };
  if (layerHeight < textareaHeight) return { textarea: 0, layer: difference };
  return { textarea: 0, layer: 0 };
}
