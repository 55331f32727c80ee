// The stage renderer's fitting, black and transitions in WebKitGTK; the bodies are Chromium's.
import { useWebKitPage } from './runner.js';
import { stageTests } from '../browser/shared/stage.js';

stageTests(useWebKitPage());
