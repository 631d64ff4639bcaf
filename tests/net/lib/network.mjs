// The local AT Protocol network in one Node process: PLC, PDS, AppView (with
// its dataplane), bsync and Ozone from @atproto/dev-env, all on 127.0.0.1
// (see loopback.mjs, preloaded with --import). Starts our chat service
// (chat_service.mjs, reached through the PDS's proxy) and the notices of
// posts by accounts followed closely (activity_notifier.mjs), seeds the accounts,
// posts and a conversation the tests use, waits until the AppView has indexed
// them, starts our video service (video_service.mjs, which stores videos
// through the PDS's uploadBlob), writes the state file and keeps running until
// SIGTERM or SIGINT.
//
// Started by tests/net/up; never prints a password or a token.
import fs from 'node:fs/promises';
import path from 'node:path';
import { TestNetwork } from '@atproto/dev-env';
import { seed } from './seed.mjs';
import { startLinkPages } from './link_pages.mjs';
import { MAX_STORED_VIDEO_BYTES, startVideoService } from './video_service.mjs';
import { startChatService } from './chat_service.mjs';
import { startActivityNotifier } from './activity_notifier.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`missing environment variable ${name}`);
  return value;
};
const port = (name) => {
  const value = Number(env(name));
  if (!Number.isInteger(value) || value <= 0 || value > 65535) {
    throw new Error(`${name} is not a port: ${process.env[name]}`);
  }
  return value;
};

const HOST = process.env.LUMO_NET_HOST || '127.0.0.1';
const ports = {
  plc: port('LUMO_NET_PLC_PORT'),
  pds: port('LUMO_NET_PDS_PORT'),
  appView: port('LUMO_NET_APPVIEW_PORT'),
  ozone: port('LUMO_NET_OZONE_PORT'),
  video: port('LUMO_NET_VIDEO_PORT'),
  chat: port('LUMO_NET_CHAT_PORT'),
};
const statePath = env('LUMO_NET_STATE');
// The chat service's conversations outlive the network process.
const chatDbPath = env('LUMO_NET_CHAT_DB');
const t0 = Date.now();
const log = (msg) => {
  const s = ((Date.now() - t0) / 1000).toFixed(1).padStart(6);
  console.log(`[lumo-net ${s}s] ${msg}`);
};

let network;
let linkPages;
let videoService;
let chatService;
let activityNotifier;
let closing = false;

async function shutdown(signal, code = 0) {
  if (closing) return;
  closing = true;
  log(`${signal}: closing the network`);
  // A server that never finishes closing must not keep the process alive.
  setTimeout(() => {
    log('close took too long, exiting');
    process.exit(code || 1);
  }, 15_000).unref();
  try {
    activityNotifier?.close();
    if (linkPages) await linkPages.close();
    if (videoService) await videoService.close();
    if (chatService) await chatService.close();
    if (network) await network.close();
  } catch (err) {
    log(`error while closing: ${err?.stack || err}`);
  }
  log('closed');
  process.exit(code);
}

process.on('SIGTERM', () => void shutdown('SIGTERM'));
process.on('SIGINT', () => void shutdown('SIGINT'));
process.on('unhandledRejection', (err) => {
  log(`unhandled rejection: ${err?.stack || err}`);
});

async function writeState(state) {
  const tmp = `${statePath}.${process.pid}.tmp`;
  await fs.mkdir(path.dirname(statePath), { recursive: true });
  await fs.writeFile(tmp, JSON.stringify(state, null, 2) + '\n', { mode: 0o600 });
  await fs.rename(tmp, statePath);
}

// The public AppView's image addresses end in "@jpeg"; the local one would
// leave the suffix off and serve WebP. Give them the public form, so that a
// client gets JPEG here as it does in production.
function jpegImageAddresses(network) {
  const builder = network.bsky.ctx.views.imgUriBuilder;
  const proto = Object.getPrototypeOf(builder);
  const original = proto.getPresetUri;
  if (typeof original !== 'function') throw new Error('the AppView has no getPresetUri to adjust');
  proto.getPresetUri = function getPresetUriJpeg(...args) {
    return `${original.apply(this, args)}@jpeg`;
  };
}

async function main() {
  log(`starting (node ${process.version}, pid ${process.pid})`);
  if (process.env.LUMO_NET_PID_FILE) {
    await fs.writeFile(process.env.LUMO_NET_PID_FILE, `${process.pid}\n`);
  }
  network = await TestNetwork.create({
    dbPostgresSchema: 'lumo',
    plc: { port: ports.plc },
    pds: {
      port: ports.pds,
      hostname: 'localhost',
      // A real account server's DID is the did:web of its host; this one's
      // host is localhost:<port> (its public address, http://localhost:<port>,
      // is what the accounts' DID documents name). Service tokens for it,
      // such as the video service's uploadBlob token, carry this DID.
      serviceDid: `did:web:localhost%3A${ports.pds}`,
      // Processed videos are stored as blobs of their accounts.
      blobUploadLimit: MAX_STORED_VIDEO_BYTES,
      // createSession answers with the DID document, as the public servers do.
      enableDidDocWithSession: true,
      // Image addresses in the PDS's own read-after-write answers.
      bskyAppViewCdnUrlPattern: `http://${HOST}:${ports.appView}/img/%s/plain/%s/%s@jpeg`,
    },
    bsky: {
      port: ports.appView,
      // Image and video addresses in the AppView's answers are built from this.
      publicUrl: `http://${HOST}:${ports.appView}`,
    },
    ozone: { port: ports.ozone },
  });
  jpegImageAddresses(network);
  await fs.mkdir(path.dirname(chatDbPath), { recursive: true });
  chatService = await startChatService({
    host: HOST,
    port: ports.chat,
    plcUrl: network.plc.url,
    appViewUrl: `http://${HOST}:${network.bsky.port}`,
    dbFile: chatDbPath,
    log,
  });
  activityNotifier = startActivityNotifier(network.bsky.db.db, log);
  log('servers are up; seeding');

  const seeded = await seed(network, { host: HOST, chatServiceDid: chatService.did });
  log('seeded and indexed');

  linkPages = await startLinkPages(HOST);
  videoService = await startVideoService({
    host: HOST,
    port: ports.video,
    plcUrl: network.plc.url,
    log,
  });
  const pdsCfg = network.pds.ctx.cfg;
  const state = {
    // The PDS at its public address, as the accounts' DID documents name it:
    // a client's service tokens for the PDS name the did:web of this host.
    accountServer: pdsCfg.service.publicUrl,
    appView: `http://${HOST}:${network.bsky.port}`,
    plc: `http://${HOST}:${network.plc.port}`,
    ozone: `http://${HOST}:${network.ozone.port}`,
    pdsDid: pdsCfg.service.did,
    // The PDS checks an access token's `aud` against its own service DID.
    accessTokenAudience: network.pds.ctx.authVerifier.dids.pds,
    // ...and its header's `typ` (without it: 400 InvalidToken, even when expired).
    accessTokenType: 'at+jwt',
    pdsPublicUrl: pdsCfg.service.publicUrl,
    appViewDid: network.bsky.ctx.cfg.serverDid,
    modServiceDid: network.ozone.ctx.cfg.service.did,
    // Web pages for the link-card tests.
    linkPages: linkPages.url,
    // Our video service (uploadVideo, getJobStatus) and the DID its service
    // tokens must be issued for.
    videoService: videoService.url,
    videoServiceDid: videoService.did,
    // Our chat service, and its DID: clients reach it through the PDS with
    // `atproto-proxy: <chatServiceDid>#bsky_chat`.
    chatService: chatService.url,
    chatServiceDid: chatService.did,
    // The secret the running PDS signs and checks its HS256 tokens with.
    jwtSecret: network.pds.ctx.accountManager.jwtKey.export().toString('utf8'),
    pdsAdminPassword: network.pds.ctx.authVerifier._adminPass,
    pid: process.pid,
    startedAt: new Date(t0).toISOString(),
    readyAt: new Date().toISOString(),
    ...seeded,
  };
  if (typeof state.jwtSecret !== 'string' || !state.jwtSecret) {
    throw new Error('could not read the PDS JWT secret from its configuration');
  }
  await writeState(state);
  log(`ready: state written to ${statePath}`);
}

main().catch((err) => {
  log(`failed: ${err?.stack || err}`);
  void shutdown('failure', 1);
});
