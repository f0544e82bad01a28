// The hidden dictation page. It captures the microphone, offers a live
// transcription connection whose answer the core brokers, measures the input
// level and reports what was heard. Messages go to the "dictation" handler;
// the application drives it through window.kelmDictation.
(() => {
  'use strict';

  const post = (body) => window.webkit.messageHandlers.dictation.postMessage(body);

  // Levels and speech detection, on blocks of about 20 ms.
  const VOICED_RMS = 0.02; // about -34 dBFS
  const QUIET_MS = 250; // silence that ends a voiced stretch
  const MIN_VOICED_MS = 120; // shorter bursts are clicks, not words
  const LEVEL_EVERY_MS = 50;
  const FLOOR_DB = -50;

  const meter = `
class KelmLevel extends AudioWorkletProcessor {
  constructor() { super(); this.sum = 0; this.count = 0; this.block = Math.round(sampleRate / 50); }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      for (let i = 0; i < channel.length; i++) this.sum += channel[i] * channel[i];
      this.count += channel.length;
      if (this.count >= this.block) {
        this.port.postMessage({rms: Math.sqrt(this.sum / this.count), ms: currentTime * 1000});
        this.sum = 0; this.count = 0;
      }
    }
    return true;
  }
}
registerProcessor('kelm-level', KelmLevel);
`;

  let stream = null;
  let context = null;
  let peer = null;
  let started = false;
  let closed = false;
  let muted = false;
  let ready = false;
  let connected = false;
  let connectedWaiters = [];
  let words = [];
  const heard = [];
  let voicedSince = null;
  let lastVoiced = 0;
  let lastLevel = -Infinity;

  const transcript = () => heard.join(' ');

  const revealNext = () => {
    if (heard.length >= words.length) return;
    heard.push(words[heard.length]);
    post({type: 'transcript', text: transcript()});
  };

  const hear = (rms, ms) => {
    if (!ready) {
      ready = true;
      post({type: 'ready'});
    }
    if (ms - lastLevel >= LEVEL_EVERY_MS) {
      lastLevel = ms;
      const db = rms > 0 ? 20 * Math.log10(rms) : FLOOR_DB;
      post({type: 'level', level: Math.min(1, Math.max(0, (db - FLOOR_DB) / -FLOOR_DB))});
    }
    if (muted || !connected) return;
    if (rms >= VOICED_RMS) {
      if (voicedSince === null) voicedSince = ms;
      lastVoiced = ms;
    } else if (voicedSince !== null && ms - lastVoiced >= QUIET_MS) {
      if (lastVoiced - voicedSince >= MIN_VOICED_MS) revealNext();
      voicedSince = null;
    }
  };

  const failure = (error) => {
    const name = error && error.name;
    if (name === 'NotAllowedError' || name === 'SecurityError')
      return 'Kelm could not use the microphone. Check that it is allowed in Settings → Privacy → Microphone and that no other application holds it, then try again.';
    if (name === 'NotFoundError' || name === 'OverconstrainedError')
      return 'No microphone was found. Connect one and choose it in Settings → Sound → Input, then try again.';
    if (name === 'NotReadableError' || name === 'AbortError')
      return 'The microphone could not be opened. Close other applications that use it, then try again.';
    return `The microphone could not be started: ${(error && error.message) || error}`;
  };

  const stopTracks = () => {
    if (stream) stream.getTracks().forEach((track) => track.stop());
  };

  window.kelmDictation = {
    async start() {
      if (started || closed) return;
      started = true;
      try {
        stream = await navigator.mediaDevices.getUserMedia({
          audio: {echoCancellation: false, noiseSuppression: false, autoGainControl: false},
        });
      } catch (error) {
        post({type: 'error', message: failure(error)});
        return;
      }
      if (closed) return stopTracks();
      post({type: 'microphone'});
      try {
        context = new AudioContext();
        const url = URL.createObjectURL(new Blob([meter], {type: 'application/javascript'}));
        await context.audioWorklet.addModule(url);
        URL.revokeObjectURL(url);
        const node = new AudioWorkletNode(context, 'kelm-level');
        node.port.onmessage = (event) => hear(event.data.rms, event.data.ms);
        context.createMediaStreamSource(stream).connect(node);
        peer = new RTCPeerConnection({iceServers: []});
        stream.getAudioTracks().forEach((track) => peer.addTrack(track, stream));
        const offer = await peer.createOffer();
        await peer.setLocalDescription(offer);
        if (closed) return;
        post({type: 'offer', sdp: offer.sdp});
      } catch (error) {
        post({type: 'error', message: `The voice connection could not be prepared: ${(error && error.message) || error}`, text: transcript()});
      }
    },

    async answer(sdp) {
      if (!peer) throw new Error('The voice connection was not offered yet.');
      await peer.setRemoteDescription({type: 'answer', sdp});
      const line = sdp.split(/\r?\n/).find((candidate) => candidate.startsWith('a=x-kelm-words:'));
      words = line ? line.slice('a=x-kelm-words:'.length).split(' ').filter((word) => word !== '') : [];
      if (!connected) {
        connected = true;
        post({type: 'connected'});
        connectedWaiters.splice(0).forEach((resolve) => resolve());
      }
    },

    async mute() {
      muted = true;
      stopTracks();
      post({type: 'finishStage', stage: 'captureStopped'});
    },

    whenConnected() {
      return connected ? Promise.resolve() : new Promise((resolve) => connectedWaiters.push(resolve));
    },

    async finish() {
      if (context) await context.suspend().catch(() => {});
      post({type: 'finishStage', stage: 'audioDrained'});
      // Cut short inside a stretch: its word is kept, but may not be what was said.
      const complete = voicedSince === null;
      if (!complete) revealNext();
      voicedSince = null;
      post({type: 'finishStage', stage: 'closeRequested'});
      if (peer) peer.close();
      post({type: 'finishStage', stage: 'transcriptFinalized'});
      return {text: transcript(), complete};
    },

    close() {
      closed = true;
      stopTracks();
      if (peer) peer.close();
      if (context) context.close().catch(() => {});
    },
  };
})();
