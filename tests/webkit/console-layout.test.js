// Layout rules of the console's panes, in WebKitGTK; the bodies are Chromium's.
import { useWebKitPage } from './runner.js';
import { consoleLayoutTests } from '../browser/shared/console-layout.js';

consoleLayoutTests(useWebKitPage());
