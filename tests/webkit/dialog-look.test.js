// How dialogs and buttons look and where the focus starts, in WebKitGTK; the bodies are
// Chromium's.
import { useWebKitPage } from './runner.js';
import { dialogLookTests } from '../browser/shared/dialog-look.js';

dialogLookTests(useWebKitPage());
