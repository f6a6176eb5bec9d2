// The program's side of the page (src/browser/host.hpp), linked into both
// builds: each call goes to the host object the glue hands to the module as
// quadrixHost. In the Web Worker build the host blocks on shared memory; in
// the ASYNCIFY build the waits are promises, and the program sleeps on them.

mergeInto(LibraryManager.library, {
#if ASYNCIFY
  // The run resumed by a wake-up may end: exit() then throws ExitStatus
  // into the caller of the wake-up, the page's event loop. That is the end
  // of the run, not a fault.
  $quadrixResume: function (wakeUp, value) {
    try {
      wakeUp(value);
    } catch (e) {
      if (!(e instanceof ExitStatus) && e !== 'unwind') throw e;
    }
  },
  quadrix_host_read__deps: ['$quadrixResume'],
  quadrix_host_pause__deps: ['$quadrixResume'],
#endif
  quadrix_host_read: function (bytes, capacity, timeout) {
    var host = Module['quadrixHost'];
    var copy = function (got) {
      if (typeof got === 'number') return got;
      HEAPU8.set(got.subarray(0, capacity), bytes);
      return Math.min(got.length, capacity);
    };
#if ASYNCIFY
    return Asyncify.handleSleep(function (wakeUp) {
      host.read(capacity, timeout).then(function (got) { quadrixResume(wakeUp, copy(got)); });
    });
#else
    return copy(host.read(capacity, timeout));
#endif
  },

  quadrix_host_pause: function (milliseconds) {
#if ASYNCIFY
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(function () { quadrixResume(wakeUp); }, milliseconds);
    });
#else
    Module['quadrixHost'].pause(milliseconds);
#endif
  },

  quadrix_host_write: function (bytes, size) {
    Module['quadrixHost'].write(HEAPU8.slice(bytes, bytes + size));
  },

  quadrix_host_size: function (rows, columns) {
    var size = Module['quadrixHost'].size();
    HEAP32[rows >> 2] = size.rows;
    HEAP32[columns >> 2] = size.columns;
    return size.resizes;
  },

  quadrix_host_environment: function (bytes, capacity) {
    var text = new TextEncoder().encode(Module['quadrixHost'].environment);
    HEAPU8.set(text.subarray(0, capacity), bytes);
    return text.length;
  },

  quadrix_host_diagnostic: function (bytes, size) {
    Module['quadrixHost'].diagnostic(new TextDecoder().decode(HEAPU8.slice(bytes, bytes + size)));
  },

  quadrix_host_end: function (status) {
    Module['quadrixHost'].end(status);
  },
});
