// What the page keeps of the account it works for goes when the user
// switches accounts: every module that holds such state (a cache, a flag, a
// view asked for) hands its reset here, and a switch runs them all after the
// bridge starts dropping the answers meant for the account left.
import { startAccountEra } from './bridge.js';

const resets = [];

export function onAccountChange(reset) {
  resets.push(reset);
}

export function forgetAccount() {
  startAccountEra();
  for (const reset of resets) reset();
}
