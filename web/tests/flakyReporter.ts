// Names each test that failed and then passed on its retry, so a test that
// is only sometimes right stays visible although the run passes.
import type { Reporter, TestCase } from 'vitest/node';

export default class FlakyReporter implements Reporter {
  onTestCaseResult(test: TestCase): void {
    const d = test.diagnostic();
    if (d?.flaky)
      console.log(`flaky: ${test.module.relativeModuleId} > ${test.fullName} (passed on retry ${d.retryCount})`);
  }
}
