// Page-side binding of the shell's app module: the application's identity.
//
// Module commands:
//   plugin:app|name    {} -> string  (the product name)
//   plugin:app|version {} -> string  (the semantic version, e.g. "0.6.15")

import { invoke } from './core';

export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}
