// How dialogs and buttons look and where the focus starts, in Chromium; the same bodies run
// in WebKitGTK (tests/webkit).
import { test, expect } from '@playwright/test';
import { dialogLookTests } from './shared/dialog-look.js';

dialogLookTests({ test, expect });
