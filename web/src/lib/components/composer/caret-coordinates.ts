// Where a character index of a text field is drawn, in pixels from the field's border box: a hidden
// mirror element copies the field's box and type, holds the text up to the index, and a marker
// after it is measured. Used by the composer's # menu and the scribble pad.

export interface CaretCoordinates {
  left: number;
  top: number;
  height: number;
}

const COPIED_PROPERTIES = [
  'direction',
  'boxSizing',
  'width',
  'height',
  'overflowX',
  'overflowY',
  'borderTopWidth',
  'borderRightWidth',
  'borderBottomWidth',
  'borderLeftWidth',
  'borderStyle',
  'paddingTop',
  'paddingRight',
  'paddingBottom',
  'paddingLeft',
  'fontStyle',
  'fontVariant',
  'fontWeight',
  'fontStretch',
  'fontSize',
  'fontSizeAdjust',
  'fontFamily',
  'fontKerning',
  'fontFeatureSettings',
  'lineHeight',
  'letterSpacing',
  'wordSpacing',
  'textTransform',
  'textAlign',
  'textIndent',
  'textDecoration',
  'tabSize'
] as const;

export function caretCoordinates(element: HTMLInputElement | HTMLTextAreaElement, position: number): CaretCoordinates {
  if (typeof document === 'undefined') return { left: 0, top: 0, height: 0 };
  const computed = getComputedStyle(element);
  const isInput = element instanceof HTMLInputElement;
  const mirror = document.createElement('div');
  mirror.setAttribute('data-quorvel-caret-mirror', 'true');
  mirror.setAttribute('aria-hidden', 'true');
  const style = mirror.style;
  for (const property of COPIED_PROPERTIES) style[property] = computed[property];
  Object.assign(style, {
    position: 'absolute',
    left: '-9999px',
    top: '0',
    visibility: 'hidden',
    pointerEvents: 'none',
    width: `${element.offsetWidth}px`,
    height: `${element.offsetHeight}px`,
    whiteSpace: isInput ? 'pre' : 'pre-wrap',
    overflowWrap: 'anywhere',
    wordBreak: 'break-word'
  });

  const before = element.value.slice(0, Math.max(0, position));
  mirror.textContent = isInput ? before.replace(/ /g, '\u00a0') : before;
  const marker = document.createElement('span');
  marker.style.display = 'inline-block';
  marker.style.width = '0';
  marker.textContent = 'M';
  mirror.appendChild(marker);
  document.body.appendChild(mirror);
  mirror.scrollTop = element.scrollTop;
  mirror.scrollLeft = element.scrollLeft;

  const lineHeight = parseFloat(computed.lineHeight);
  const result = {
    left: marker.offsetLeft - mirror.scrollLeft + (parseFloat(computed.borderLeftWidth) || 0),
    top: marker.offsetTop - mirror.scrollTop + (parseFloat(computed.borderTopWidth) || 0),
    height: lineHeight || marker.offsetHeight || 1.2 * (parseFloat(computed.fontSize) || 0)
  };
  mirror.remove();
  return result;
}
