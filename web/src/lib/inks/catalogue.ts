// The twelve inks a task or a note line may carry, in palette order, and the words by which a
// user names them in text. An ink id that is not in this catalogue has no colour anywhere.

export type InkId =
  | 'ember'
  | 'lagoon'
  | 'violet'
  | 'forest'
  | 'sunrise'
  | 'midnight'
  | 'coral'
  | 'sky'
  | 'orchid'
  | 'sage'
  | 'copper'
  | 'shadow';

export interface Ink {
  id: InkId;
  label: string;
  swatch: string; // the ink's colour
  accent: string; // a 135-degree gradient from the swatch to a second colour
}

function ink(id: InkId, label: string, swatch: string, second: string): Ink {
  return { id, label, swatch, accent: `linear-gradient(135deg, ${swatch} 0%, ${second} 100%)` };
}

export const inkCatalogue: readonly Ink[] = Object.freeze([
  ink('ember', 'Ember', '#FF6B6B', '#FF3D81'),
  ink('lagoon', 'Lagoon', '#2EC5CE', '#219EBC'),
  ink('violet', 'Violet', '#7F5AF0', '#6246EA'),
  ink('forest', 'Forest', '#3FA34D', '#2F8132'),
  ink('sunrise', 'Sunrise', '#FFB703', '#FB8500'),
  ink('midnight', 'Midnight', '#818CF8', '#5A6FEF'),
  ink('coral', 'Coral', '#FF6F91', '#FF8FB7'),
  ink('sky', 'Sky', '#38BDF8', '#0EA5E9'),
  ink('orchid', 'Orchid', '#D946EF', '#C026D3'),
  ink('sage', 'Sage', '#84CC16', '#65A30D'),
  ink('copper', 'Copper', '#F97316', '#EA580C'),
  ink('shadow', 'Shadow', '#94A3B8', '#64748B')
]);

export const inkById: ReadonlyMap<string, Ink> = new Map(inkCatalogue.map((entry) => [entry.id, entry]));

export function isInkId(value: unknown): value is InkId {
  return typeof value === 'string' && inkById.has(value);
}

/** Words that name an ink, in the order suggestions consider them. */
export const inkSynonyms: ReadonlyArray<readonly [string, InkId]> = Object.freeze([
  ['red', 'ember'],
  ['ember', 'ember'],
  ['pink', 'coral'],
  ['coral', 'coral'],
  ['orange', 'copper'],
  ['copper', 'copper'],
  ['yellow', 'sunrise'],
  ['gold', 'sunrise'],
  ['sunrise', 'sunrise'],
  ['green', 'forest'],
  ['forest', 'forest'],
  ['sage', 'sage'],
  ['teal', 'lagoon'],
  ['lagoon', 'lagoon'],
  ['cyan', 'lagoon'],
  ['blue', 'sky'],
  ['sky', 'sky'],
  ['indigo', 'midnight'],
  ['midnight', 'midnight'],
  ['purple', 'violet'],
  ['violet', 'violet'],
  ['orchid', 'orchid'],
  ['grey', 'shadow'],
  ['gray', 'shadow'],
  ['shadow', 'shadow']
] as const);
