// The network's video service, our own small stand-in written from the
// app.bsky.video lexicons: uploadVideo takes a file, getJobStatus reports the
// job, and a completed job's file is stored as a video/mp4 blob of the
// uploader on the uploader's account server, ready to go into an
// app.bsky.embed.video.
//
// Service tokens come from the caller's account server (getServiceAuth), and
// their signatures are checked against the issuer's key from the local PLC.
// uploadVideo takes a token for the account server's own uploadBlob (`aud` =
// the did:web of the account server that the issuer's DID document names,
// `lxm` = com.atproto.repo.uploadBlob), with `did` = the issuer as a query
// parameter; the completed video is stored with that token through the
// account server's uploadBlob, over HTTP like any client. The other methods
// take a token with `aud` = this service's DID and `lxm` = the method called.
//
// The tests steer a job by a marker in the uploaded bytes (see outcomeOf);
// GET /lumo/jobs/<jobId> and GET /lumo/jobs?did=<did> show jobs.
// Runs inside the network process; never logs a token.
import crypto from 'node:crypto';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { urlToDidWeb } from '@atproto/did';
import { AuthRequiredError, verifyJwt } from '@atproto/xrpc-server';
import { bearerToken, issuerData, localIdResolver } from './service_auth.mjs';
import { processedSize, processedVideo } from './video_processing.mjs';

// What uploadVideo accepted before multipart uploads: 100 MB.
export const MAX_VIDEO_BYTES = 100_000_000;
// The largest blob the service stores: the account server must take blobs
// this large (its own default is 5 MB; the public servers raise it for videos).
export const MAX_STORED_VIDEO_BYTES = processedSize(MAX_VIDEO_BYTES);

// Storing a completed video on the account server: at most this long.
const STORE_TIMEOUT_MS = 120_000;

const UPLOAD = 'app.bsky.video.uploadVideo';
const UPLOAD_BLOB = 'com.atproto.repo.uploadBlob';
const STATUS = 'app.bsky.video.getJobStatus';
const LIMITS = 'app.bsky.video.getUploadLimits';

const CREATED = 'JOB_STATE_CREATED';
const RUNNING = 'JOB_STATE_ENCODING';
const COMPLETED = 'JOB_STATE_COMPLETED';
const FAILED = 'JOB_STATE_FAILED';

const MARKER = Buffer.from('lumo-video-test:');
const MARKER_LINE_MAX = 500;
const MAX_COMPLETE_AFTER = 10_000;

class XrpcRefusal extends Error {
  constructor(status, error, message) {
    super(message);
    this.status = status;
    this.error = error;
  }
}
const badRequest = (message) => new XrpcRefusal(400, 'InvalidRequest', message);

// The outcome a job's bytes ask for:
//   lumo-video-test: fail <message>      JOB_STATE_FAILED with `error` <message>, at the first check
//   lumo-video-test: stall               running at every check, never finishes
//   lumo-video-test: complete-after <N>  completed at the N-th check
//   (no marker)                          completed at the 2nd check
// The marker runs to the end of its line (or of the bytes).
export function outcomeOf(bytes) {
  const at = bytes.indexOf(MARKER);
  if (at < 0) return { kind: 'complete', after: 2 };
  let end = at + MARKER.length;
  const limit = Math.min(bytes.length, end + MARKER_LINE_MAX);
  while (end < limit && bytes[end] !== 0x0a && bytes[end] !== 0x0d && bytes[end] !== 0) end++;
  const line = bytes.subarray(at + MARKER.length, end).toString('utf8').trim();
  const word = line.split(/\s/, 1)[0];
  const arg = line.slice(word.length).trim();
  if (word === 'fail' && arg) return { kind: 'fail', message: arg };
  if (word === 'stall' && !arg) return { kind: 'stall' };
  if (word === 'complete-after' && /^\d+$/.test(arg)) {
    const after = Number(arg);
    if (after >= 1 && after <= MAX_COMPLETE_AFTER) return { kind: 'complete', after };
  }
  throw badRequest(
    `unknown lumo-video-test marker "${line}": use "fail <message>", "stall" or "complete-after <1..${MAX_COMPLETE_AFTER}>"`,
  );
}

function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    ...headers,
  });
  res.end(text);
}

// The request's body, refused beyond the cap (declared or counted).
function readBody(req, max) {
  const declared = Number(req.headers['content-length']);
  if (Number.isFinite(declared) && declared > max) {
    return Promise.reject(new XrpcRefusal(413, 'PayloadTooLarge', `the video is larger than ${max} bytes`));
  }
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > max) {
        req.pause();
        req.removeAllListeners('data');
        reject(new XrpcRefusal(413, 'PayloadTooLarge', `the video is larger than ${max} bytes`));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks, size)));
    req.on('error', reject);
  });
}

export async function startVideoService({ host, port, plcUrl, log = () => {} }) {
  const did = `did:web:localhost%3A${port}`;
  const url = `http://${host}:${port}`;
  const issuer = issuerData(localIdResolver(plcUrl), (msg) => log(`video service: ${msg}`));
  const spool = path.join(os.tmpdir(), 'lumo-video');
  await fsp.mkdir(spool, { recursive: true });
  const jobs = new Map();

  // The bearer service token's claims, checked by @atproto/xrpc-server's
  // verifyJwt (`aud` against ownDid unless null, `lxm`, expiry, signature).
  async function verified(req, ownDid, lxm, getSigningKey) {
    try {
      const token = bearerToken(req);
      return { token, payload: await verifyJwt(token, ownDid, lxm, getSigningKey) };
    } catch (err) {
      if (err instanceof AuthRequiredError) throw new XrpcRefusal(401, err.error, err.errorMessage || err.message);
      throw err;
    }
  }

  // The DID of the account the bearer service token was issued by, for
  // this service and method.
  async function caller(req, lxm) {
    const signingKey = async (iss, forceRefresh) => (await issuer(iss, forceRefresh)).signingKey;
    return (await verified(req, did, lxm, signingKey)).payload.iss;
  }

  // The uploader of a video: its DID, its account server and the token for
  // that server's uploadBlob, which the video is stored with.
  async function uploader(req) {
    let accountServer;
    const signingKey = async (iss, forceRefresh) => {
      const data = await issuer(iss, forceRefresh);
      accountServer = data.pds;
      return data.signingKey;
    };
    const { token, payload } = await verified(req, null, UPLOAD_BLOB, signingKey);
    if (payload.aud !== urlToDidWeb(new URL(accountServer))) {
      throw new XrpcRefusal(401, 'BadJwtAudience', 'jwt audience does not match the account server of the issuer');
    }
    return { did: payload.iss, token, accountServer };
  }

  function statusView(job) {
    const view = { jobId: job.jobId, did: job.did, state: job.state };
    if (job.progress !== undefined) view.progress = job.progress;
    if (job.blob) view.blob = job.blob;
    if (job.error) view.error = job.error;
    if (job.failureCode) view.failureCode = job.failureCode;
    return { jobStatus: view };
  }

  function fail(job, failureCode, error) {
    Object.assign(job, { state: FAILED, progress: undefined, failureCode, error });
  }

  // Sends the job's file to its account's uploadBlob with the token the
  // upload came with. Result: the answer's blob, or why there is none.
  async function uploadBlob(job) {
    const res = await fetch(new URL(`/xrpc/${UPLOAD_BLOB}`, job.accountServer), {
      method: 'POST',
      headers: { authorization: `Bearer ${job.token}`, 'content-type': 'video/mp4' },
      body: await fs.openAsBlob(job.file),
      signal: AbortSignal.timeout(STORE_TIMEOUT_MS),
    });
    const answer = await res.json().catch(() => undefined);
    if (!res.ok) return { refused: `${res.status} ${answer?.error ?? ''}: ${answer?.message ?? ''}` };
    return { blob: answer?.blob };
  }

  // Stores the job's file as a blob of its account and keeps the blob
  // reference in the job. The account server reads the type from the bytes;
  // the real service hands back an MP4, so anything else fails the job.
  async function store(job) {
    try {
      const { blob, refused } = await uploadBlob(job);
      if (refused) {
        fail(job, 'pds_upload_failure', `the account server refused the video: ${refused}`);
      } else if (blob?.mimeType !== 'video/mp4') {
        fail(job, 'validation_failure', `the file is not an MP4 video (the account server reads it as ${blob?.mimeType})`);
      } else {
        Object.assign(job, { state: COMPLETED, progress: 100, blob });
      }
    } catch (err) {
      log(`video job ${job.jobId}: storing the blob failed: ${err?.message || err}`);
      fail(job, 'pds_upload_failure', `the video could not be stored on the account server: ${err?.message || err}`);
    } finally {
      delete job.token;
      await fsp.rm(job.file, { force: true });
    }
  }

  async function uploadVideo(req, res, params) {
    const owner = await uploader(req);
    if (!params.get('did')) throw badRequest('Error: Params must have the property "did"');
    if (params.get('did') !== owner.did) throw badRequest('did is not the account the service token was issued by');
    const type = String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
    if (type !== 'video/mp4') throw badRequest(`Wrong request encoding (Content-Type): ${type || 'none'}, expected video/mp4`);
    const bytes = await readBody(req, MAX_VIDEO_BYTES);
    if (bytes.length === 0) throw badRequest('the video is empty');
    const outcome = outcomeOf(bytes);
    const jobId = crypto.randomBytes(12).toString('hex');
    const job = {
      jobId, did: owner.did, name: params.get('name') ?? '', outcome, state: CREATED, progress: 0, statusChecks: 0,
    };
    if (outcome.kind === 'complete') {
      Object.assign(job, { accountServer: owner.accountServer, token: owner.token, file: path.join(spool, jobId) });
      await fsp.writeFile(job.file, processedVideo(bytes));
    }
    jobs.set(jobId, job);
    sendJson(res, 200, statusView(job));
  }

  async function getJobStatus(req, res, params) {
    const requester = await caller(req, STATUS);
    const jobId = params.get('jobId');
    if (!jobId) throw badRequest('Error: Params must have the property "jobId"');
    const job = jobs.get(jobId);
    // Someone else's job is as unknown as a made-up one.
    if (!job || job.did !== requester) throw new XrpcRefusal(404, 'NotFound', 'no such job');
    job.statusChecks += 1;
    if (job.state !== COMPLETED && job.state !== FAILED) {
      const { outcome } = job;
      if (outcome.kind === 'fail') {
        fail(job, 'generic_failure', outcome.message);
      } else if (outcome.kind === 'stall') {
        Object.assign(job, { state: RUNNING, progress: 50 });
      } else if (job.statusChecks < outcome.after) {
        Object.assign(job, { state: RUNNING, progress: Math.floor((100 * job.statusChecks) / outcome.after) });
      } else {
        // Concurrent checks wait for the same storing.
        job.storing ??= store(job);
        await job.storing;
      }
    }
    sendJson(res, 200, statusView(job));
  }

  async function getUploadLimits(req, res) {
    await caller(req, LIMITS);
    sendJson(res, 200, { canUpload: true, remainingDailyVideos: 25, remainingDailyBytes: 10_000_000_000 });
  }

  // Test only, no token needed: what a job is and how many status checks it
  // has had.
  const testView = (job) => ({
    jobId: job.jobId, did: job.did, name: job.name, state: job.state, statusChecks: job.statusChecks,
    ...(job.blob ? { blob: job.blob } : {}),
  });

  const routes = {
    [`POST /xrpc/${UPLOAD}`]: uploadVideo,
    [`GET /xrpc/${STATUS}`]: getJobStatus,
    [`GET /xrpc/${LIMITS}`]: getUploadLimits,
    'GET /xrpc/_health': (req, res) => sendJson(res, 200, { version: 'lumo-video-0' }),
    'GET /.well-known/did.json': (req, res) =>
      sendJson(res, 200, {
        '@context': ['https://www.w3.org/ns/did/v1'],
        id: did,
        service: [{ id: '#lumo_video', type: 'LumoVideoService', serviceEndpoint: `http://localhost:${port}` }],
      }),
    // Test only: an account's jobs, oldest first.
    'GET /lumo/jobs': (req, res, params) =>
      sendJson(res, 200, { jobs: [...jobs.values()].filter((job) => job.did === params.get('did')).map(testView) }),
  };

  const server = http.createServer(async (req, res) => {
    try {
      const { pathname, searchParams } = new URL(req.url, url);
      const route = routes[`${req.method} ${pathname}`];
      if (route) return await route(req, res, searchParams);
      const m = /^\/lumo\/jobs\/([^/]+)$/.exec(pathname);
      if (req.method === 'GET' && m) {
        const job = jobs.get(decodeURIComponent(m[1]));
        if (!job) throw new XrpcRefusal(404, 'NotFound', 'no such job');
        return sendJson(res, 200, testView(job));
      }
      if (pathname.startsWith('/xrpc/')) throw new XrpcRefusal(501, 'MethodNotImplemented', 'Method Not Implemented');
      throw new XrpcRefusal(404, 'NotFound', 'Not Found');
    } catch (err) {
      if (res.headersSent) return void res.destroy();
      if (err instanceof XrpcRefusal) {
        // A refused body is not read to its end: close the connection.
        const close = err.status === 413 ? { Connection: 'close' } : {};
        sendJson(res, err.status, { error: err.error, message: err.message }, close);
        if (err.status === 413) res.on('finish', () => req.destroy());
        return;
      }
      log(`video service: ${req.method} ${req.url?.split('?')[0]}: ${err?.stack || err}`);
      sendJson(res, 500, { error: 'InternalServerError', message: 'Internal Server Error' });
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });

  return {
    url,
    did,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
