// The stage renderer's one door: every page module outside this folder imports from here.
// The parts (the stage, its layers, the widget, backgrounds, lines and fonts) stay private
// to the folder, so they can be rearranged without touching the tabs.
export { createStage } from './stage.js';
export { fontStack, languageStylesKey, renderLines, setLanguageStyles } from './lines.js';
export { blankLayer, COPYRIGHT_LAYER, FALLBACK_THEME } from './theme-defaults.js';
export { TEXT_KINDS, copyrightLine } from './layers.js';
export { widgetTime } from './widget-time.js';
export { createTick } from './tick.js';
