// The browser window's utilities inside the page: zoom by CSS where the web
// view cannot scale pages itself, scroll, scroll to an element, and the scroll
// reports the header follows. The app runs it in an isolated world of the top
// frame: it shares the page's document but none of its globals.
(function () {
  'use strict';

  var kPageObject =
      'orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsEmbeddedJsInterface';
  var kScrollChannel =
      'orrindale_ferrane_tidelantern_system_browser_window_BrowserWindowUtilsWebViewBridgeClient_OnScrollEvent';
  // The fraction goes out once scrolling has paused this long.
  var kFractionDelayMs = 200;

  // Evaluated twice into one document, the script keeps the first copy, so
  // each scroll event is still reported once.
  if (window[kPageObject]) return;

  var nextResolver = 0;
  var mayZoom = null;  // decided at the first zoom of the page
  var pendingFraction = null;

  // Posts `payload` on `channel`; the promise settles when the app has handled
  // it. Fails with a TypeError when the page has no such channel.
  function send(channel, payload) {
    return new Promise(function (resolve) {
      var name;
      do {
        name = '__ferrane_' + nextResolver++;
      } while (name in window);
      window[name] = function (result) {
        delete window[name];
        resolve(result);
      };
      try {
        window[channel].postMessage(JSON.stringify({resolvePromiseName: name, payload: payload}));
      } catch (error) {
        delete window[name];
        throw error;
      }
    });
  }

  function pageHeight() {
    var body = document.body;
    var root = document.documentElement;
    return Math.max(body ? body.scrollHeight : 0, body ? body.offsetHeight : 0, root.clientHeight,
                    root.scrollHeight, root.offsetHeight);
  }

  // NaN (sent as null) when the page is no taller than the window.
  function scrollFraction() {
    var scrollable = pageHeight() - window.innerHeight;
    return scrollable > 0 ? window.pageYOffset / scrollable : NaN;
  }

  function ignoreMissingChannel(error) {
    if (!(error instanceof TypeError)) throw error;
  }

  function zoomNow(factor) {
    if (factor === 0) return;
    var root = document.documentElement;
    var body = document.body;
    if (mayZoom === null) {
      // A page that transforms its root or limits its own width lays itself
      // out for the window; scaling it would break that.
      var rootStyle = window.getComputedStyle(root);
      var bodyMaxWidth = body ? window.getComputedStyle(body).maxWidth : 'none';
      mayZoom = rootStyle.transform === 'none' && rootStyle.maxWidth === 'none' && bodyMaxWidth === 'none';
    }
    if (!mayZoom) return;
    var targets = body ? [root, body] : [root];
    if (factor === 1) {
      root.style.removeProperty('transform');
      root.style.removeProperty('transform-origin');
      targets.forEach(function (element) { element.style.removeProperty('max-width'); });
      return;
    }
    root.style.transform = 'scale(' + factor + ')';
    root.style.transformOrigin = 'top left';
    // The scaled page still fits the window's width.
    var width = 100 / factor + 'vw';
    targets.forEach(function (element) { element.style.maxWidth = width; });
  }

  window[kPageObject] = {
    setZoom: function (factor) {
      if (document.readyState === 'loading') {
        window.addEventListener('load', function () { zoomNow(factor); }, {once: true});
      } else {
        zoomNow(factor);
      }
      return null;
    },
    scroll: function (request) {
      request = request || {};
      var distance;
      if (request.percentViewportToScroll !== undefined) {
        distance = window.innerHeight * request.percentViewportToScroll;
      } else if (request.percentPageToScroll !== undefined) {
        distance = (pageHeight() - window.innerHeight) * request.percentPageToScroll;
      } else {
        return null;
      }
      if (request.direction === 'UP') {
        distance = -distance;
      } else if (request.direction !== 'DOWN') {
        return null;
      }
      window.scrollBy({top: distance, behavior: 'smooth'});
      return null;
    },
    scrollToElement: function (selector) {
      var element = document.querySelector(selector);
      if (element) element.scrollIntoView({block: 'start'});
      return null;
    },
  };

  function onScroll() {
    send(kScrollChannel, {pageYOffset: window.pageYOffset}).catch(ignoreMissingChannel);
    if (pendingFraction !== null) window.clearTimeout(pendingFraction);
    pendingFraction = window.setTimeout(function () {
      pendingFraction = null;
      send(kScrollChannel, {scrollPercentY: scrollFraction()}).catch(ignoreMissingChannel);
    }, kFractionDelayMs);
  }

  function listen() {
    window.addEventListener('scroll', onScroll);
  }

  send(kScrollChannel, {pageYOffset: window.pageYOffset, scrollPercentY: scrollFraction()}).then(listen, function (error) {
    console.log('Unable to report current page offsets to Vantle');
    listen();
    ignoreMissingChannel(error);
  });
})();
