// The read-aloud page script. It runs in an isolated world of the top frame:
// the page's own scripts share the document with it but never see its globals,
// its closures or the key and token it holds.
//
// The app calls the methods of window[OBJECT_NAME] (one JSON argument each) and
// the script reports on four channels, each message
// {"resolvePromiseName": "__ferrane_<n>", "payload": {...}}.
//
// The read-aloud web service (config.serviceUrl, an https origin) is asked
//   POST /v1/readaloud:prepare {"url", "paragraphs": [text, ...]}
//     -> {"paragraphs": [{"text", "audioId"}], "estimatedDuration": {"seconds", "nanos"}}
//   POST /v1/readaloud:audio {"url", "audioId"} -> the paragraph's audio
// each with the headers X-Vrtk-Api-Key (the key), Authorization ("Bearer " and
// the token) and X-Client-Version.
//
// This file is one function expression; the app calls it with its config.
(function (config) {
  'use strict';

  var OBJECT_NAME = 'orrindale_ferrane_tidelantern_system_browser_window_ReadAloudEmbeddedJsInterface';
  var CHANNEL_PREFIX = 'orrindale_ferrane_tidelantern_system_browser_window_ReadAloudWebViewBridgeClient_';
  var CLIENT_VERSION = '0.0.1';
  var HIGHLIGHT_COLOR = '#8AB4F8';
  var HIGHLIGHT_RADIUS = '4px';
  var AUTO_SCROLL_PAUSE_MS = 3000;
  var DEFAULT_PREPROCESSING_TIMEOUT_SECS = 2;
  var MIN_RATE = 0.1;
  var MAX_RATE = 10;
  var PARAGRAPH_SELECTOR = 'p, h1, h2, h3, h4, h5, h6, li, blockquote, pre, figcaption, dt, dd';

  // Key and token go to this origin only; anything but https is refused.
  var serviceOrigin = (function () {
    try {
      var url = new URL(String(config && config.serviceUrl));
      return url.protocol === 'https:' ? url.origin : null;
    } catch (e) {
      return null;
    }
  })();

  // ---- reports to the app

  var promiseCounter = 0;

  // A resolver name that is free on this world's window.
  function newPromiseName() {
    for (;;) {
      var name = '__ferrane_' + promiseCounter++;
      if (!(name in window)) return name;
    }
  }

  function report(suffix, payload) {
    var channel = window[CHANNEL_PREFIX + suffix];
    if (!channel || typeof channel.postMessage !== 'function') return;
    var name = newPromiseName();
    // Nothing waits for the app's answer; the resolver only frees its name.
    new Promise(function (resolve) {
      window[name] = function () {
        delete window[name];
        resolve();
      };
    });
    channel.postMessage(JSON.stringify({resolvePromiseName: name, payload: payload}));
  }

  function reportError(error) {
    var e = error instanceof Error ? error : new Error(String(error));
    report('OnPlaybackError', {name: e.name || 'Error', message: e.message || '', stackTrace: e.stack || ''});
  }

  // ---- page text

  function normalize(text) {
    return String(text || '').replace(/\s+/g, ' ').trim();
  }

  function characterCount(text) {
    return Array.from(text).length;
  }

  function isShown(element) {
    return element.getClientRects().length > 0;
  }

  // The block elements that hold the page's text, outermost first, in document
  // order; the whole body when there are none.
  function extractParagraphs() {
    var found = [];
    var candidates = document.querySelectorAll(PARAGRAPH_SELECTOR);
    for (var i = 0; i < candidates.length; i++) {
      var element = candidates[i];
      var inside = false;
      for (var k = 0; k < found.length; k++) {
        if (found[k].element.contains(element)) {
          inside = true;
          break;
        }
      }
      if (inside || !isShown(element)) continue;
      var text = normalize(element.textContent);
      if (text) found.push({element: element, text: text});
    }
    if (!found.length && document.body && normalize(document.body.textContent)) {
      found.push({element: document.body, text: normalize(document.body.textContent)});
    }
    return found;
  }

  // Completes once the document is parsed, or after `timeoutMs`.
  function documentReady(timeoutMs) {
    return new Promise(function (resolve) {
      if (document.readyState !== 'loading') return resolve();
      var timer = setTimeout(resolve, timeoutMs);
      document.addEventListener('DOMContentLoaded', function () {
        clearTimeout(timer);
        resolve();
      }, {once: true});
    });
  }

  // ---- the web service

  function ServiceClient(key, token, pageUrl) {
    this.key = key;
    this.token = token;
    this.pageUrl = pageUrl;
    this.aborter = new AbortController();
  }

  ServiceClient.prototype.post = function (path, body) {
    var headers = {'Content-Type': 'application/json', 'X-Client-Version': CLIENT_VERSION};
    if (this.key) headers['X-Vrtk-Api-Key'] = this.key;
    if (this.token) headers['Authorization'] = 'Bearer ' + this.token;
    return fetch(serviceOrigin + path, {
      method: 'POST',
      headers: headers,
      body: JSON.stringify(body),
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      signal: this.aborter.signal,
    }).then(function (response) {
      if (!response.ok) throw new Error('Read aloud service answered ' + response.status + ' for ' + path);
      return response;
    });
  };

  ServiceClient.prototype.prepare = function (texts) {
    return this.post('/v1/readaloud:prepare', {url: this.pageUrl, paragraphs: texts}).then(function (response) {
      return response.json();
    });
  };

  ServiceClient.prototype.audio = function (audioId) {
    return this.post('/v1/readaloud:audio', {url: this.pageUrl, audioId: audioId}).then(function (response) {
      return response.blob();
    });
  };

  // ---- the player

  function Player(request) {
    this.client = new ServiceClient(String(request.voxmereApiKey || ''), String(request.token || ''),
                                    String(request.url));
    var timeout = Number(request.preprocessingTimeoutSecs);
    this.preprocessingTimeoutMs = 1000 * (timeout > 0 ? timeout : DEFAULT_PREPROCESSING_TIMEOUT_SECS);
    this.state = 'notInitialized';
    this.paragraphs = [];  // {element, text, characters, audioId, estimateMs, audioUrl, audio, ready, waiters}
    this.serviceEstimateMs = 0;
    this.index = 0;
    this.offsetMs = 0;
    this.stopAt = -1;
    this.rate = 1;
    this.reportedTotal = -1;
    this.highlighted = null;
    this.autoScrollPausedUntil = 0;
    this.audio = null;  // the element of the paragraph being read
    this.disposed = false;
    this.listeners = [];
    this.autoScrollTimer = null;
  }

  Player.prototype.fail = function (error) {
    if (this.disposed || (error && error.name === 'AbortError')) return;
    reportError(error);
  };

  Player.prototype.preload = function () {
    var self = this;
    documentReady(self.preprocessingTimeoutMs).then(function () {
      if (self.disposed) return null;
      var found = extractParagraphs();
      return self.client.prepare(found.map(function (p) { return p.text; })).then(function (metadata) {
        if (self.disposed) return;
        self.takeMetadata(found, metadata || {});
        self.state = 'initialized';
        self.listen();
        report('OnPreloaded', {});
        self.reportDuration();
        self.fetchAudio(0);
      });
    }).catch(function (error) { self.fail(error); });
  };

  Player.prototype.takeMetadata = function (found, metadata) {
    var answered = Array.isArray(metadata.paragraphs) ? metadata.paragraphs : [];
    var estimate = metadata.estimatedDuration || {};
    this.serviceEstimateMs = Math.floor(Number(estimate.seconds || 0) * 1000 + Number(estimate.nanos || 0) / 1e6);
    var count = Math.min(found.length, answered.length);
    var characters = 0;
    for (var i = 0; i < count; i++) {
      var text = normalize(answered[i].text) || found[i].text;
      var paragraph = {element: found[i].element, text: text, characters: characterCount(text),
                       audioId: String(answered[i].audioId || ''), estimateMs: 0, audioUrl: null, audio: null,
                       ready: false, waiters: []};
      characters += paragraph.characters;
      this.paragraphs.push(paragraph);
    }
    // Until its audio arrives, a paragraph's share of the service's estimate.
    for (var j = 0; j < this.paragraphs.length; j++) {
      this.paragraphs[j].estimateMs = characters ? this.serviceEstimateMs * this.paragraphs[j].characters / characters : 0;
    }
  };

  // Fetches the paragraphs' audio one after another; each paragraph keeps its
  // own audio element, loaded before its turn, and its known duration
  // replaces its estimate.
  Player.prototype.fetchAudio = function (i) {
    var self = this;
    if (self.disposed || i >= self.paragraphs.length) return;
    var paragraph = self.paragraphs[i];
    self.client.audio(paragraph.audioId).then(function (blob) {
      if (self.disposed) return null;
      paragraph.audioUrl = URL.createObjectURL(blob);
      return loadAudio(paragraph.audioUrl).then(function (audio) {
        if (self.disposed) return;
        if (isFinite(audio.duration) && audio.duration > 0) paragraph.estimateMs = audio.duration * 1000;
        paragraph.audio = audio;
        self.watch(audio);
        paragraph.ready = true;
        var waiters = paragraph.waiters;
        paragraph.waiters = [];
        waiters.forEach(function (w) { w(); });
        self.reportDuration();
        self.fetchAudio(i + 1);
      });
    }).catch(function (error) { self.fail(error); });
  };

  // An audio element of `url` once its duration is known.
  function loadAudio(url) {
    return new Promise(function (resolve, reject) {
      var audio = new Audio();
      audio.preload = 'auto';
      audio.addEventListener('loadedmetadata', function () { resolve(audio); }, {once: true});
      audio.addEventListener('error', function () { reject(new Error('Audio could not be read')); }, {once: true});
      audio.src = url;
    });
  }

  Player.prototype.watch = function (audio) {
    var self = this;
    audio.addEventListener('timeupdate', function () {
      if (self.audio !== audio || self.state !== 'playing') return;
      report('OnPlaybackUpdate', {positionMs: Math.round(self.positionMs())});
    });
    audio.addEventListener('ended', function () {
      if (self.audio === audio && self.state === 'playing') self.paragraphEnded();
    });
    audio.addEventListener('error', function () {
      if (self.audio === audio) self.fail(new Error('Audio playback failed'));
    });
  };

  Player.prototype.totalMs = function () {
    var sum = 0;
    for (var i = 0; i < this.paragraphs.length; i++) sum += this.paragraphs[i].estimateMs;
    return sum > 0 ? sum : this.serviceEstimateMs;
  };

  Player.prototype.startOfMs = function (index) {
    var sum = 0;
    for (var i = 0; i < index && i < this.paragraphs.length; i++) sum += this.paragraphs[i].estimateMs;
    return sum;
  };

  // While playing the audio tells the offset; otherwise offsetMs holds it.
  Player.prototype.positionMs = function () {
    var offset = this.offsetMs;
    if (this.state === 'playing' && this.audio) offset = this.audio.currentTime * 1000;
    return this.startOfMs(this.index) + offset;
  };

  Player.prototype.reportDuration = function () {
    var total = Math.round(this.totalMs());
    if (total === this.reportedTotal) return;
    this.reportedTotal = total;
    report('OnPlaybackUpdate', {durationMs: total});
  };

  Player.prototype.requireReady = function () {
    if (this.state === 'notInitialized') throw new Error('Playback error: Player is not initialized');
  };

  // Plays paragraph `index` from `offsetMs`, waiting for its audio when it
  // has not arrived yet.
  Player.prototype.playFrom = function (index, offsetMs) {
    var self = this;
    var paragraph = self.paragraphs[index];
    if (self.audio && self.audio !== paragraph.audio) self.audio.pause();
    self.index = index;
    self.offsetMs = offsetMs;
    self.highlight(paragraph);
    if (!paragraph.ready) {
      self.state = 'buffering';
      paragraph.waiters.push(function () {
        if (self.state === 'buffering' && self.index === index) self.playFrom(index, self.offsetMs);
      });
      return;
    }
    var audio = paragraph.audio;
    self.audio = audio;
    self.state = 'playing';
    audio.playbackRate = self.rate;
    audio.currentTime = Math.min(offsetMs, paragraph.estimateMs) / 1000;
    var played = audio.play();
    if (played && typeof played.catch === 'function') played.catch(function (error) { self.fail(error); });
  };

  Player.prototype.paragraphEnded = function () {
    var next = this.index + 1;
    if (next >= this.paragraphs.length) {
      this.state = 'completed';
      this.index = 0;
      this.offsetMs = 0;
      this.stopAt = -1;
      this.highlight(null);
      report('OnFinishedReading', {});
      return;
    }
    if (next === this.stopAt) {
      this.stopAt = -1;
      this.state = 'paused';
      this.index = next;
      this.offsetMs = 0;
      this.highlight(this.paragraphs[next]);
      return;
    }
    this.playFrom(next, 0);
  };

  // Moves the reading to `index` and `offsetMs`: at once when it is reading,
  // else where the next resume starts.
  Player.prototype.moveTo = function (index, offsetMs) {
    if (!this.paragraphs.length) return;
    if (this.state === 'playing' || this.state === 'buffering') {
      this.playFrom(index, offsetMs);
      return;
    }
    this.index = index;
    this.offsetMs = offsetMs;
    this.state = 'paused';
    this.highlight(this.paragraphs[index]);
  };

  Player.prototype.resume = function () {
    if (!this.paragraphs.length) return;
    switch (this.state) {
      case 'initialized':
      case 'completed':
        this.playFrom(0, 0);
        break;
      case 'paused':
        this.playFrom(this.index, this.offsetMs);
        break;
      default:
        break;
    }
  };

  Player.prototype.pause = function () {
    if (this.state !== 'playing' && this.state !== 'buffering') return;
    if (this.audio && this.state === 'playing') {
      this.audio.pause();
      this.offsetMs = this.audio.currentTime * 1000;
    }
    this.state = 'paused';
  };

  Player.prototype.seekMs = function (targetMs) {
    var total = this.totalMs();
    var target = Math.max(0, Math.min(targetMs, total));
    var start = 0;
    for (var i = 0; i < this.paragraphs.length; i++) {
      var length = this.paragraphs[i].estimateMs;
      if (target < start + length || i === this.paragraphs.length - 1) {
        this.moveTo(i, Math.max(0, Math.min(target - start, length)));
        return;
      }
      start += length;
    }
  };

  // The indices of the first paragraphs holding the snippet's start and end.
  Player.prototype.findSnippet = function (snippet) {
    var startText = normalize(snippet.start);
    var endText = normalize(snippet.end);
    var first = -1;
    var last = -1;
    for (var i = 0; i < this.paragraphs.length; i++) {
      if (first < 0 && this.paragraphs[i].text.indexOf(startText) >= 0) first = i;
      if (last < 0 && this.paragraphs[i].text.indexOf(endText) >= 0) last = i;
    }
    return first >= 0 && last >= 0 ? {first: first, last: last} : null;
  };

  Player.prototype.play = function (snippet) {
    this.stopAt = -1;
    if (snippet) {
      var found = this.findSnippet(snippet);
      if (found) {
        if (found.last < this.paragraphs.length - 1) this.stopAt = found.last + 1;
        this.moveTo(found.first, 0);
      }
    } else {
      window.scrollTo(0, 0);
    }
    this.resume();
  };

  Player.prototype.durationMs = function (snippet) {
    var total = this.totalMs();
    if (!snippet) return Math.round(total);
    var found = this.findSnippet(snippet);
    if (!found) return Math.round(total);
    var all = 0;
    var part = 0;
    var from = Math.min(found.first, found.last);
    var to = Math.max(found.first, found.last);
    for (var i = 0; i < this.paragraphs.length; i++) {
      all += this.paragraphs[i].characters;
      if (i >= from && i <= to) part += this.paragraphs[i].characters;
    }
    return all ? Math.ceil(total * part / all) : 0;
  };

  // ---- highlight, auto-scroll and snap to paragraph

  Player.prototype.highlight = function (paragraph) {
    var element = paragraph ? paragraph.element : null;
    if (this.highlighted && this.highlighted.element !== element) {
      this.highlighted.element.style.backgroundColor = this.highlighted.background;
      this.highlighted.element.style.borderRadius = this.highlighted.radius;
      this.highlighted = null;
    }
    if (!element || this.highlighted) return;
    this.highlighted = {element: element, background: element.style.backgroundColor, radius: element.style.borderRadius};
    element.style.backgroundColor = HIGHLIGHT_COLOR;
    element.style.borderRadius = HIGHLIGHT_RADIUS;
    this.scrollIntoView(element);
  };

  Player.prototype.scrollIntoView = function (element) {
    if (this.autoScrollTimer !== null) return;
    element.scrollIntoView({block: 'center', inline: 'nearest', behavior: 'auto'});
  };

  // User scrolling stops auto-scroll until the page has been still for
  // AUTO_SCROLL_PAUSE_MS.
  Player.prototype.userScrolled = function () {
    var self = this;
    if (self.autoScrollTimer !== null) clearTimeout(self.autoScrollTimer);
    self.autoScrollTimer = setTimeout(function () {
      self.autoScrollTimer = null;
      if (self.highlighted && !self.disposed) self.scrollIntoView(self.highlighted.element);
    }, AUTO_SCROLL_PAUSE_MS);
  };

  Player.prototype.tapped = function (target) {
    if (this.state !== 'playing' && this.state !== 'buffering') return;
    for (var i = 0; i < this.paragraphs.length; i++) {
      if (this.paragraphs[i].element.contains(target)) {
        if (i !== this.index) this.moveTo(i, 0);
        return;
      }
    }
  };

  Player.prototype.on = function (target, type, listener, options) {
    target.addEventListener(type, listener, options);
    this.listeners.push([target, type, listener, options]);
  };

  Player.prototype.listen = function () {
    var self = this;
    var scrolled = function () { self.userScrolled(); };
    ['wheel', 'touchmove'].forEach(function (type) {
      self.on(window, type, scrolled, {passive: true, capture: true});
    });
    self.on(window, 'keydown', function (event) {
      if (['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' '].indexOf(event.key) >= 0) scrolled();
    }, true);
    // Scrolling that continues while auto-scroll is stopped keeps it stopped.
    self.on(window, 'scroll', function () {
      if (self.autoScrollTimer !== null) scrolled();
    }, {passive: true});
    self.on(document, 'click', function (event) { self.tapped(event.target); }, true);
  };

  Player.prototype.dispose = function () {
    this.disposed = true;
    this.client.aborter.abort();
    if (this.audio) this.audio.pause();
    this.highlight(null);
    if (this.autoScrollTimer !== null) clearTimeout(this.autoScrollTimer);
    this.listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    this.paragraphs.forEach(function (p) {
      if (p.audio) p.audio.pause();
      if (p.audioUrl) URL.revokeObjectURL(p.audioUrl);
    });
    this.paragraphs = [];
    this.state = 'notInitialized';
  };

  // ---- the interface the app calls

  var player = null;

  function current() {
    if (!player) throw new Error('Playback error: Player is not initialized');
    return player;
  }

  function isReadableUrl(text) {
    try {
      var url = new URL(String(text));
      return url.protocol === 'http:' || url.protocol === 'https:';
    } catch (e) {
      return false;
    }
  }

  window[OBJECT_NAME] = {
    initPlayer: function (request) {
      request = request || {};
      if (!isReadableUrl(request.url)) throw new Error('Invalid Read Aloud URL');
      if (!serviceOrigin) throw new Error('Invalid Read Aloud service URL');
      if (player) player.dispose();
      player = new Player(request);
      player.preload();
    },
    play: function (request) {
      var p = current();
      p.requireReady();
      p.play(request && request.snippet ? request.snippet : null);
    },
    pause: function () {
      current().pause();
    },
    resume: function () {
      var p = current();
      p.requireReady();
      p.resume();
    },
    seek: function (request) {
      var p = current();
      p.requireReady();
      request = request || {};
      if (request.absoluteTimeSecs !== undefined) {
        p.seekMs(1000 * Number(request.absoluteTimeSecs));
      } else if (request.relativeTimeSecs !== undefined) {
        p.seekMs(p.positionMs() + 1000 * Number(request.relativeTimeSecs));
      }
    },
    setPlaybackRate: function (request) {
      var rate = Number(request && request.playbackRate);
      if (!(rate >= MIN_RATE && rate <= MAX_RATE)) throw new Error('Playback error: Playback Rate is unavailable');
      var p = current();
      p.rate = rate;
      if (p.audio) p.audio.playbackRate = rate;
    },
    getDuration: function (request) {
      var p = current();
      return {durationMs: p.durationMs(request && request.snippet ? request.snippet : null)};
    },
  };
})
