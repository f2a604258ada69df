// A page holding a text area, the rendered tables of its text and the table overlay, wired to the
// table controller the way the scribble pad wires them, for tests in a real browser.
import { flushSync, mount } from 'svelte';
import '$lib/styles/tokens.css';
import TableHarness from './TableHarness.svelte';

mount(TableHarness, { target: document.getElementById('harness')! });
flushSync();
