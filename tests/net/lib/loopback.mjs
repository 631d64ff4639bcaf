// Preloaded with `node --import` into the network process: every server of the
// local network listens on the loopback address only. The servers call
// `listen(port)` without a host, which would bind every interface.
import dns from 'node:dns';
import net from 'node:net';

const HOST = process.env.LUMO_NET_HOST || '127.0.0.1';

// "localhost" in the servers' own URLs must reach the loopback IPv4 address.
dns.setDefaultResultOrder('ipv4first');

const originalListen = net.Server.prototype.listen;

export function loopbackListenArgs(args) {
  const [first, ...rest] = args;
  if (first !== null && typeof first === 'object') {
    // listen(options[, cb]); an existing handle or a unix socket is left alone.
    if ('path' in first || 'handle' in first || 'fd' in first || '_handle' in first) {
      return args;
    }
    return [{ ...first, host: HOST }, ...rest];
  }
  if (first === undefined || typeof first === 'function') {
    // listen() or listen(cb): a random port.
    return [{ port: 0, host: HOST }, ...args.filter((a) => typeof a === 'function')];
  }
  if (typeof first === 'number' || (typeof first === 'string' && /^\d+$/.test(first))) {
    // listen(port[, host][, backlog][, cb])
    if (typeof rest[0] === 'string' || (rest.length > 0 && rest[0] == null)) {
      return [first, HOST, ...rest.slice(1)];
    }
    return [first, HOST, ...rest];
  }
  // listen(path[, backlog][, cb]): a unix socket.
  return args;
}

net.Server.prototype.listen = function listenOnLoopback(...args) {
  return originalListen.apply(this, loopbackListenArgs(args));
};
