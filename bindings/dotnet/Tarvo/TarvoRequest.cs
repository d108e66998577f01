using System;
using System.Runtime.CompilerServices;
using System.Threading;
using System.Threading.Tasks;

namespace Tarvo
{
    /// <summary>
    /// A command whose answer comes later, named by the library's handle. <see cref="Answer"/>
    /// completes with the answer text, or fails with a <see cref="TarvoException"/> (RC_TIMEOUT
    /// when the platform did not answer within the command's "timeout"); continuations run on
    /// the thread pool, never on the library's thread. A logout cancels the requests still waiting.
    /// </summary>
    public sealed class TarvoRequest
    {
        readonly TaskCompletionSource<string> completion =
            new TaskCompletionSource<string>(TaskCreationOptions.RunContinuationsAsynchronously);
        readonly ManualResetEventSlim sent = new ManualResetEventSlim(false);
        readonly Action<TarvoRequest> release;

        internal TarvoRequest(string command, Action<TarvoRequest> release)
        {
            Command = command;
            this.release = release;
        }

        /// <summary>The key of the command.</summary>
        public string Command { get; }

        /// <summary>The library's handle of this request.</summary>
        public uint Handle { get; private set; }

        /// <summary>
        /// The answer text, once it came. In an event handler, before the answer came, reading it
        /// throws <see cref="InCallbackException"/> at once: the library's callback thread, which
        /// runs the handler, is what delivers the answer, so <c>Answer.Result</c> or
        /// <c>Answer.Wait()</c> there would never end. Await the request there (which does not
        /// block the thread), or wait on another thread.
        /// </summary>
        public Task<string> Answer
        {
            get
            {
                if (CallbackRoutes.Inside && !completion.Task.IsCompleted)
                    throw new InCallbackException($"waiting for the answer of {Command} cannot happen in an event handler: " +
                                                  "the library's callback thread delivers it (await the request, or wait on another thread)");
                return completion.Task;
            }
        }

        /// <summary>Lets <c>await request</c> wait for the answer, in an event handler too.</summary>
        public TaskAwaiter<string> GetAwaiter() => completion.Task.GetAwaiter();

        /// <summary>Stops waiting and releases the handle; false when the answer came already.</summary>
        public bool Cancel()
        {
            if (!completion.TrySetCanceled()) return false;
            release(this);
            return true;
        }

        internal void MarkSent(uint handle)
        {
            Handle = handle;
            sent.Set();
        }

        /// <summary>Waits until the sending call has stored the handle (the answer may overtake it).</summary>
        internal void WaitUntilSent() => sent.Wait();

        internal void Settle(int code, string answer)
        {
            if (code == (int)ResultCode.RC_OK) completion.TrySetResult(answer);
            else completion.TrySetException(new TarvoException(code, Command, answer));
        }

        public override string ToString() => $"{Command} handle={Handle} {completion.Task.Status}";
    }
}
