// Controls that need real layout and real focus, in WebKitGTK; the bodies are Chromium's.
import { useWebKitPage } from './runner.js';
import { componentTests } from '../browser/shared/components.js';

componentTests(useWebKitPage());
