// Outline icons drawn on a 24-unit grid with round strokes; `fill` marks shapes drawn filled.

export interface IconShape {
  paths: string[];
  fill?: boolean;
}

export const ICONS = {
  pin: { paths: ['M9 4h6l-1 6 3 3v2H7v-2l3-3-1-6Z', 'M12 15v5'] },
  pinFilled: { paths: ['M9 4h6l-1 6 3 3v2H7v-2l3-3-1-6Z', 'M12 15v5'], fill: true },
  account: { paths: ['M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8Z', 'M4.5 20a7.5 7.5 0 0 1 15 0'] },
  settings: {
    paths: [
      'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6Z',
      'M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1Z'
    ]
  },
  minimize: { paths: ['M5 12h14'] },
  maximize: { paths: ['M5 5h14v14H5Z'] },
  restore: { paths: ['M8 8h11v11H8Z', 'M5 16V5h11'] },
  close: { paths: ['M6 6l12 12', 'M18 6 6 18'] },
  check: { paths: ['M5 12.5l4.5 4.5L19 7.5'] },
  calendar: { paths: ['M4 6h16v14H4Z', 'M4 10h16', 'M8 3v4', 'M16 3v4'] },
  repeat: { paths: ['M17 2l3 3-3 3', 'M4 11V9a4 4 0 0 1 4-4h12', 'M7 22l-3-3 3-3', 'M20 13v2a4 4 0 0 1-4 4H4'] },
  pencil: { paths: ['M4 20h4L19 9l-4-4L4 16v4Z', 'M13.5 6.5l4 4'] },
  arrowRight: { paths: ['M5 12h14', 'M13 6l6 6-6 6'] },
  droplet: { paths: ['M12 3C9 7 6 10.5 6 14a6 6 0 0 0 12 0c0-3.5-3-7-6-11Z'] },
  history: { paths: ['M3 12a9 9 0 1 0 3-6.7L3 8', 'M3 3v5h5', 'M12 7v5l3 2'] }
} satisfies Record<string, IconShape>;

export type IconName = keyof typeof ICONS;
