// Controls that need real layout and real focus, in Chromium; the same bodies run in
// WebKitGTK (tests/webkit).
import { test, expect } from '@playwright/test';
import { componentTests } from './shared/components.js';

componentTests({ test, expect });
