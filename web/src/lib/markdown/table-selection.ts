// Which preview table cells a selection covers, and the classes that outline the selected
// rectangle (edges on its outer sides, rounded corners where two edges meet).

export interface TableSelection {
  tableIndex: number;
  section: 'head' | 'body';
  rowStart: number;
  rowEnd: number;
  colStart: number;
  colEnd: number;
  origin: 'cell' | 'row';
  includeHeader: boolean;
}

export interface CellPlace {
  tableIndex: number;
  section: 'head' | 'body';
  row: number; // body row index from 0; 0 for the header
  col: number;
}

const PREFIX = 'md-preview__cell--';

/** The selection classes of one cell: none when the cell is not selected. */
export function selectedCellClasses(selection: TableSelection | null | undefined, cell: CellPlace): string[] {
  if (!selection || selection.tableIndex !== cell.tableIndex) return [];
  const rowMin = Math.min(selection.rowStart, selection.rowEnd);
  const rowMax = Math.max(selection.rowStart, selection.rowEnd);
  const colMin = Math.min(selection.colStart, selection.colEnd);
  const colMax = Math.max(selection.colStart, selection.colEnd);
  if (cell.col < colMin || cell.col > colMax) return [];

  const headerIncluded = selection.section === 'head' || selection.includeHeader;
  let top: boolean;
  let bottom: boolean;
  if (cell.section === 'head') {
    if (!headerIncluded || (selection.section === 'head' && (cell.row < rowMin || cell.row > rowMax))) return [];
    top = true;
    bottom = selection.section === 'head';
  } else {
    if (selection.section !== 'body' || cell.row < rowMin || cell.row > rowMax) return [];
    top = cell.row === rowMin && !headerIncluded;
    bottom = cell.row === rowMax;
  }
  const left = cell.col === colMin;
  const right = cell.col === colMax;

  const classes = [`${PREFIX}selected`];
  if (top) classes.push(`${PREFIX}sel-top`);
  if (bottom) classes.push(`${PREFIX}sel-bottom`);
  if (left) classes.push(`${PREFIX}sel-left`);
  if (right) classes.push(`${PREFIX}sel-right`);
  if (top && left) classes.push(`${PREFIX}sel-tl`);
  if (top && right) classes.push(`${PREFIX}sel-tr`);
  if (bottom && left) classes.push(`${PREFIX}sel-bl`);
  if (bottom && right) classes.push(`${PREFIX}sel-br`);
  return classes;
}
