// What the local video service's "processing" does to a video: it appends a
// line, so that the processed video differs from the upload (as a transcoded
// one would) and a test can tell which route a post's video took. Kept apart
// from the service, so that tests can use it without the service's packages.
const PROCESSED_TRAILER = Buffer.from('\nprocessed by the local video service\n');

export const processedVideo = (bytes) => Buffer.concat([bytes, PROCESSED_TRAILER]);
export const processedSize = (size) => size + PROCESSED_TRAILER.length;
