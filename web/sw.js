// Keeps every file of the page, so that after one visit it opens and runs
// with no network. The build puts a version made from the files' contents
// in the cache's name: a new page is fetched whole by the new worker, which
// then removes the old cache. It fetches past the browser's HTTP cache: a
// server that sends no Cache-Control lets the browser keep the old files
// for a while, and the new worker would keep those.
"use strict";

const kCache = "turtle-@VERSION@";
const kFiles = ["./", "index.html", "page.js", "editor.js", "omggif.js", "turtle.js", "turtle.wasm", "manifest.webmanifest",
                "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  const requests = kFiles.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("turtle-") && name !== kCache)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, the network only for anything else;
// a page opened with a share link is the same page.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(request)));
});
