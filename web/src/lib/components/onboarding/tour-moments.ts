// The five moments of the guided tour as the welcome card lists them.

export const TOUR_MOMENTS: readonly { title: string; text: string }[] = [
  { title: 'Capture in one line', text: 'Type and press Enter. Quorvel can pick up times from phrases like “7pm”.' },
  { title: 'Tag and filter with Ink', text: 'Drag an Ink droplet onto a task, then drop one on the funnel to filter your list.' },
  { title: 'Scribble → Task', text: 'Use Scribble for quick notes, then promote a line to a task with Cmd/Ctrl+Enter.' },
  { title: 'Make it yours', text: 'Pin Quorvel above other windows, pick a theme, and connect sync if you want it.' },
  { title: 'Plan by date', text: 'Tasks with due dates appear as dots. Click a day to review what’s scheduled.' }
];
