// The stage renderer's public face. Its parts live in ./stage/ (the stage, its layers, the
// widget, backgrounds, lines and fonts); pages import them from here.
export { createStage } from './stage/stage.js';
export { fontStack, languageStylesKey, renderLines, setLanguageStyles } from './stage/lines.js';
export { blankLayer, FALLBACK_THEME } from './stage/theme-defaults.js';
export { widgetTime } from './stage/widget-time.js';
