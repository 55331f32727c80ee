// The console page's frame until the operator console itself is built on it: shows the
// program's name and version, fetched over the bridge (which proves the bridge works).
import { invoke } from './api.js';

const title = document.getElementById('app-version');
const status = document.getElementById('app-status');

invoke('get_app_version').then(
  (version) => {
    title.textContent = `Candlewick ${version}`;
  },
  (error) => {
    status.textContent = String(error);
  },
);
