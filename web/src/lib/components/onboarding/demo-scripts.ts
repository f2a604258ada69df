// The scripted demonstrations that drive the page with the demo pointer, for recording clips.
// Scripts are found by name in a fixed table with no prototype, so a name such as `constructor`
// or `__proto__` finds nothing; no code is ever built from a name. The scripts change tasks and
// notes only inside a demo sandbox (see `demo-sandbox.ts`) that puts the user's own back.

import { inkById } from '$lib/inks/catalogue';
import { DEFAULT_GRAB, DRAW_OFFSET, hideInkDroplet, moveInkDroplet, showInkDroplet } from '$lib/inks/droplet.svelte';
import { LOCAL_COPY_KEY, SCRIBBLE_REFRESH_EVENT } from '$lib/stores/scribble.svelte';
import { settingsStore, type SizeName } from '$lib/stores/settings.svelte';
import { taskStore } from '$lib/stores/tasks.svelte';
import { showToast } from '$lib/services/toast';
import { demoTasks, writeDemoScribblePages } from './demo-data';
import { animateCursor, hideMarketingCursor, marketingCursor, moveMarketingCursor, type Point } from './marketing-cursor.svelte';

declare global {
  interface Window {
    /** While true, task and notes changes stay on this device (the demo scripts set it). */
    __QUORVEL_SUPPRESS_REMOTE_SYNC__?: boolean;
  }
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const between = (low: number, high: number) => low + Math.random() * (high - low);

function localStorageOrNull(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Polls for the selector every 50 ms; the element, or null at the time-out. */
export async function waitForElement<T extends Element = HTMLElement>(selector: string, timeout = 3000): Promise<T | null> {
  const start = Date.now();
  for (;;) {
    const found = document.querySelector<T>(selector);
    if (found) return found;
    if (Date.now() - start >= timeout) return null;
    await sleep(50);
  }
}

/** Polls until nothing matches the selector: true then, false at the time-out. */
export async function waitForElementGone(selector: string, timeout = 3000): Promise<boolean> {
  const start = Date.now();
  for (;;) {
    if (!document.querySelector(selector)) return true;
    if (Date.now() - start >= timeout) return false;
    await sleep(50);
  }
}

/** Keeps every change the script makes away from the hosted backend; gives the function that undoes it. */
export function suppressRemoteSync(): () => void {
  const before = window.__QUORVEL_SUPPRESS_REMOTE_SYNC__;
  window.__QUORVEL_SUPPRESS_REMOTE_SYNC__ = true;
  return () => {
    window.__QUORVEL_SUPPRESS_REMOTE_SYNC__ = before;
  };
}

export async function seedDemoData(): Promise<void> {
  await taskStore.replaceTasks(demoTasks(new Date()));
  writeDemoScribblePages(localStorageOrNull());
  window.dispatchEvent(new CustomEvent(SCRIBBLE_REFRESH_EVENT));
  await nextFrame();
}

export function requestTab(tab: 'tasks' | 'scribble' | 'calendar'): void {
  window.dispatchEvent(new CustomEvent('quorvel:request-tab', { detail: { tab } }));
}

export function closeSettingsPanel(): void {
  window.dispatchEvent(new CustomEvent('quorvel:close-settings'));
}

function centre(element: Element): Point {
  const box = element.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}

function cursorAt(): Point {
  const { visible, x, y } = marketingCursor.current;
  return visible ? { x, y } : { x: innerWidth / 2, y: innerHeight / 2 };
}

interface PressOptions {
  duration?: number;
  curve?: number;
  overshoot?: boolean;
  hold?: number;
  action?: () => void | Promise<void>;
}

/** Moves the pointer to the target's centre and presses it (clicking, or the given action). */
async function press(target: Element, options: PressOptions = {}): Promise<void> {
  await animateCursor(cursorAt(), centre(target), { duration: options.duration ?? 800, curve: options.curve ?? 0, overshoot: options.overshoot });
  await sleep(200);
  moveMarketingCursor({ pressed: true });
  await sleep(options.hold ?? 120);
  if (options.action) await options.action();
  else (target as HTMLElement).click();
  await sleep(120);
  moveMarketingCursor({ pressed: false });
}

async function typeInto(field: HTMLInputElement | HTMLTextAreaElement, text: string, low: number, high: number): Promise<void> {
  for (const character of text) {
    field.value += character;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    await sleep(between(low, high));
  }
}

function sendKey(target: Element, key: string, init: KeyboardEventInit = {}): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }));
  target.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true, cancelable: true, ...init }));
}

async function scrollToCentre(element: Element, wait: number): Promise<void> {
  element.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'smooth' });
  await sleep(wait);
}

function requireSettingsPanel(): HTMLElement {
  const panel = document.querySelector<HTMLElement>('[role="dialog"][aria-label="Settings"]');
  if (!panel) throw new Error('Settings panel not open');
  return panel;
}

function chip(panel: HTMLElement, group: string, label: string): HTMLElement | null {
  const buttons = panel.querySelectorAll<HTMLElement>(`[aria-label="${group}"] button`);
  return [...buttons].find((button) => button.textContent?.trim().toLowerCase() === label) ?? null;
}

/** Presses the settings in turn; a missing one is only logged. */
async function pressSettings(section: string, targets: readonly [string, () => HTMLElement | null, () => void][], rest: number): Promise<void> {
  await sleep(1000);
  const panel = requireSettingsPanel();
  const block = panel.querySelector(section);
  if (block) await scrollToCentre(block, 500);
  for (const [name, find, apply] of targets) {
    const target = find();
    if (!target) {
      console.warn('Target not found: ', name);
      continue;
    }
    await scrollToCentre(target, 300);
    await press(target, { duration: 800, curve: 20, hold: 150, action: apply });
    await sleep(rest);
  }
  const at = cursorAt();
  await animateCursor(at, { x: at.x + 200, y: at.y + 100 }, { duration: 600 });
}

function theme(): Promise<void> {
  const panel = () => requireSettingsPanel();
  const accent = (name: string) => () => panel().querySelector<HTMLElement>(`button[aria-label="${name} accent"]`);
  return pressSettings(
    '[data-onboarding="settings-theme"]',
    [
      ['Light Theme', () => chip(panel(), 'Theme', 'light'), () => settingsStore.setTheme('light')],
      ['Ink Accent', accent('ink'), () => settingsStore.setAccentColor('ink')],
      ['Rose Accent', accent('rose'), () => settingsStore.setAccentColor('rose')],
      ['Dark Theme', () => chip(panel(), 'Theme', 'dark'), () => settingsStore.setTheme('dark')]
    ],
    800
  );
}

function density(): Promise<void> {
  const panel = () => requireSettingsPanel();
  const size = (label: string, value: SizeName): [string, () => HTMLElement | null, () => void] => [
    `${label[0].toUpperCase()}${label.slice(1)} Font`,
    () => chip(panel(), 'Font size', label),
    () => settingsStore.setFontSize(value)
  ];
  return pressSettings('[aria-label="Font size"]', [size('large', 'large'), size('small', 'small'), size('medium', 'medium')], 1200);
}

/** Turns compact mode on with its switch, and after a moment off again. */
async function compact(): Promise<void> {
  await sleep(1000);
  const target = requireSettingsPanel().querySelector<HTMLElement>('[role="switch"][aria-label="Compact mode"]');
  if (!target) throw new Error('Compact mode switch not found');
  await scrollToCentre(target, 500);
  await press(target);
  await sleep(1500);
  await press(target);
  await sleep(1000);
}

async function openTasksWithDemo(): Promise<void> {
  closeSettingsPanel();
  await sleep(400);
  await seedDemoData();
  requestTab('tasks');
  await sleep(800);
}

async function addTask(): Promise<void> {
  await openTasksWithDemo();
  const field = await waitForElement<HTMLInputElement>('[data-onboarding="add-task-input"] input');
  if (!field) throw new Error('Composer not found');
  const box = field.getBoundingClientRect();
  await animateCursor({ x: innerWidth / 2, y: innerHeight / 2 }, { x: box.left + Math.min(100, box.width / 2), y: box.top + box.height / 2 });
  await press(field, { duration: 200, action: () => field.focus() });
  await typeInto(field, 'Prepare presentation for Monday', 40, 65);
  await sleep(400);
  sendKey(field, 'Enter');
  await sleep(1200);
}

async function complete(): Promise<void> {
  if (settingsStore.current.hideCompletedTasks) settingsStore.setHideCompletedTasks(false);
  await openTasksWithDemo();
  const box = await waitForElement('[data-task-id] button[aria-label="Mark task as complete"]');
  if (!box) throw new Error('No open task to complete');
  await press(box, { curve: 30 });
  await sleep(900);
  const completed = document.querySelector('[data-section="completed"]');
  if (completed) await scrollToCentre(completed, 0);
  await sleep(1200);
}

/** Drags an ink droplet from one point to another with the pointer, then applies it to the target. */
async function dragInk(inkId: string, from: Point, target: Element, asFilter: boolean): Promise<void> {
  const swatch = inkById.get(inkId)?.swatch ?? '#000';
  const size = { width: 36, height: 54 };
  const corner = (point: Point) => ({ x: point.x - DEFAULT_GRAB.x + DRAW_OFFSET.x, y: point.y - DEFAULT_GRAB.y + DRAW_OFFSET.y });
  showInkDroplet({ ...corner(from), color: swatch, ...size });
  const to = centre(target);
  await new Promise<void>((resolve) => {
    let start: number | null = null;
    const frame = (time: number) => {
      start ??= time;
      const t = Math.min(1, (time - start) / 900);
      const e = 1 - (1 - t) ** 3;
      const point = { x: from.x + (to.x - from.x) * e, y: from.y + (to.y - from.y) * e };
      moveMarketingCursor({ ...point, pressed: true });
      moveInkDroplet(corner(point));
      if (t < 1) requestAnimationFrame(frame);
      else resolve();
    };
    requestAnimationFrame(frame);
  });
  await sleep(200);
  target.dispatchEvent(
    new CustomEvent('quorvel-apply-ink', {
      bubbles: true,
      detail: { inkId, source: 'marketing-script', position: to, origin: asFilter ? 'palette' : 'marketing-script' }
    })
  );
  hideInkDroplet();
  moveMarketingCursor({ pressed: false });
}

async function filterFrom(start: Point): Promise<void> {
  const funnel = document.querySelector('[data-onboarding="ink-filter"]');
  if (!funnel) return;
  await dragInk('ember', start, funnel, true);
  await sleep(900);
  await press(funnel);
  await sleep(700);
}

async function ink(): Promise<void> {
  await openTasksWithDemo();
  const dot = await waitForElement('[data-ink-id="ember"]');
  const card = await waitForElement('[data-task-id]');
  if (!dot || !card) throw new Error('Ink tray or task not found');
  await animateCursor(cursorAt(), centre(dot), { duration: 800 });
  await dragInk('ember', centre(dot), card, false);
  await sleep(500);
  await filterFrom(centre(card));
}

async function filter(): Promise<void> {
  await openTasksWithDemo();
  const dot = await waitForElement('[data-ink-id="ember"]');
  if (!dot) throw new Error('Ink tray not found');
  await animateCursor(cursorAt(), centre(dot), { duration: 800 });
  await filterFrom(centre(dot));
  await sleep(1500);
}

/** The first calendar day with a task dot, else today, else the first day (each looked for up to 2 s). */
async function calendarDay(): Promise<HTMLElement | null> {
  const dotted = await waitForElement<HTMLElement>('.day:has(.day__drop)', 2000);
  return dotted ?? (await waitForElement('.day--today, .day--selected', 2000)) ?? (await waitForElement('.day', 2000));
}

async function timeline(): Promise<void> {
  await openTasksWithDemo();
  const cards = [...document.querySelectorAll<HTMLElement>('[data-task-id]')];
  const card = cards.find((element) => element.querySelector('button[aria-label="Set due date"]')) ?? cards[0];
  if (!card) throw new Error('No task card');
  await animateCursor(cursorAt(), centre(card), { duration: 800 });
  const button = card.querySelector('[data-schedule-toggle]');
  if (!button) throw new Error('No date button');
  await press(button, { duration: 450, curve: 18 });
  const input = await waitForElement<HTMLInputElement>('input[aria-label="Schedule task"]', 4000);
  if (!input) throw new Error('Schedule panel did not open');
  const box = input.getBoundingClientRect();
  await animateCursor(cursorAt(), { x: box.left + Math.min(80, box.width / 2), y: box.top + box.height / 2 }, { duration: 500 });
  input.focus();
  input.value = '';
  input.dispatchEvent(new Event('input', { bubbles: true }));
  await typeInto(input, 'next week 5pm weekly', 40, 60);
  sendKey(input, 'Enter');
  await waitForElementGone('input[aria-label="Schedule task"]', 3000);
  requestTab('calendar');
  await sleep(900);
  const day = await calendarDay();
  if (day) await press(day);
  await sleep(1200);
}

async function scribble(): Promise<void> {
  closeSettingsPanel();
  await sleep(400);
  try {
    const now = new Date().toISOString();
    localStorage.setItem(LOCAL_COPY_KEY, JSON.stringify({ activePageId: 'demo', pages: [{ id: 'demo', title: 'Quick thoughts', content: '', updatedAt: now }] }));
  } catch {
    // Without local storage the script writes on the page that is open.
  }
  window.dispatchEvent(new CustomEvent(SCRIBBLE_REFRESH_EVENT));
  requestTab('scribble');
  await sleep(800);
  const editor = await waitForElement<HTMLTextAreaElement>('[data-onboarding="scribble-editor"]');
  if (!editor) throw new Error('Scribble editor not found');
  const box = editor.getBoundingClientRect();
  await animateCursor(cursorAt(), { x: box.left + 60, y: box.top + 40 }, { duration: 800 });
  editor.focus();
  editor.value = '';
  editor.dispatchEvent(new Event('input', { bubbles: true }));
  await typeInto(editor, 'Call dentist tomorrow at 2pm', 50, 80);
  await sleep(500);
  editor.setSelectionRange(0, editor.value.length);
  editor.dispatchEvent(new Event('select', { bubbles: true }));
  await sleep(400);
  sendKey(editor, 'Enter', { ctrlKey: true, metaKey: /Mac/.test(navigator.platform) });
  await sleep(1500);
}

async function pinned(): Promise<void> {
  await openTasksWithDemo();
  const pin = document.querySelector('[data-onboarding="sticky"]');
  if (!pin) throw new Error('Pin button not found');
  await press(pin, { curve: 25 });
  await sleep(1500);
  await press(pin);
  await sleep(800);
}

async function calendar(): Promise<void> {
  closeSettingsPanel();
  await seedDemoData();
  requestTab('calendar');
  await sleep(1000);
  const day = await calendarDay();
  if (day) await press(day, { duration: 760, curve: 14, overshoot: false });
  await sleep(520);
  const box = await waitForElement('.agenda button[aria-label="Mark task as complete"]', 2500);
  if (box) await press(box, { duration: 620, curve: 10, overshoot: false });
  await sleep(1000);
}

export interface DemoScript {
  run: () => Promise<void>;
  failure: string; // the toast shown when it fails
  suppressSync: boolean;
  /** Needs the settings panel open (the page opens it before running). */
  needsSettings: boolean;
}

const script = (run: () => Promise<void>, failure: string, suppressSync = true, needsSettings = false): DemoScript =>
  Object.freeze({ run, failure, suppressSync, needsSettings });

const TABLE: Readonly<Record<string, DemoScript>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, DemoScript>, {
    theme: script(theme, 'Theme script failed', false, true),
    density: script(density, 'Density script failed', false, true),
    compact: script(compact, 'Compact mode script failed', false, true),
    'add-task': script(addTask, 'Add task script failed'),
    complete: script(complete, 'Task complete script failed'),
    ink: script(ink, 'Ink script failed'),
    filter: script(filter, 'Ink filter script failed'),
    timeline: script(timeline, 'Timeline script failed'),
    scribble: script(scribble, 'Scribble promote script failed'),
    pinned: script(pinned, 'Pinned mode script failed'),
    calendar: script(calendar, 'Calendar script failed')
  })
);

export const HERO_SCRIPTS = ['add-task', 'ink', 'scribble', 'pinned', 'calendar'] as const;

/** The script of that name, or null for any other value (inherited names included). */
export function findDemoScript(name: unknown): DemoScript | null {
  return typeof name === 'string' && Object.hasOwn(TABLE, name) ? TABLE[name] : null;
}

/** Runs one script to its end or first error; an error is logged and told, never thrown. */
export async function runDemoScript(entry: DemoScript): Promise<void> {
  const restoreSync = entry.suppressSync ? suppressRemoteSync() : () => {};
  try {
    await entry.run();
  } catch (error) {
    console.error(entry.failure, error);
    showToast(entry.failure);
  } finally {
    hideMarketingCursor();
    restoreSync();
  }
}
