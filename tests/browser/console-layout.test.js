// Layout rules of the console's panes, in Chromium; the same bodies run in WebKitGTK
// (tests/webkit).
import { test, expect } from '@playwright/test';
import { consoleLayoutTests } from './shared/console-layout.js';

consoleLayoutTests({ test, expect });
