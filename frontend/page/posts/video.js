// Hands a post's video to the HLS player (hls.js, copied from npm into
// vendor/ at build time), or to the web view itself when it plays HLS.
let playerModule = null;

function loadPlayer() {
  playerModule ??= import('../vendor/hls.min.mjs').then((module) => module.default, () => null);
  return playerModule;
}

export function attachVideo(video, playlist) {
  if (!playlist) return;
  loadPlayer().then((Hls) => {
    if (Hls?.isSupported()) {
      const player = new Hls({ autoStartLoad: true });
      player.loadSource(playlist);
      player.attachMedia(video);
    } else if (video.canPlayType('application/vnd.apple.mpegurl')) {
      video.src = playlist;
    }
  });
}
