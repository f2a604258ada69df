// Names every browser test that passed only on a retry, so a test that has started to wobble is
// seen in the run's output instead of hidden by the retry.
import type { Reporter, TestCase } from 'vitest/node';

export default class RetriedReporter implements Reporter {
  #retried: string[] = [];

  onTestCaseResult(test: TestCase): void {
    const retries = test.diagnostic()?.retryCount ?? 0;
    if (retries > 0 && test.result().state === 'passed') this.#retried.push(`${test.module.moduleId.split('/').pop()} > ${test.fullName}`);
  }

  onTestRunEnd(): void {
    if (this.#retried.length === 0) return;
    console.log(`\nPassed only on a retry (${this.#retried.length}):`);
    for (const name of this.#retried) console.log(`  ${name}`);
  }
}
