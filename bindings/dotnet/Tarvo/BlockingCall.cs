using System;
using System.Threading;
using System.Threading.Tasks;

namespace Tarvo
{
    /// <summary>
    /// A call that blocks in the library, made cancellable: it runs on a thread of its own while
    /// the caller waits for it or for the token. A cancelled call ends its wait at once; the
    /// library's call goes on to its own end on that thread, which cleans up after it, and its
    /// outcome is dropped.
    /// </summary>
    internal static class BlockingCall
    {
        /// <summary>Runs CALL and waits for it; without a token that can be cancelled, on this thread.</summary>
        public static T Run<T>(Func<T> call, CancellationToken cancellation, Action onCancel)
        {
            if (!cancellation.CanBeCanceled) return call();
            return Start(call, cancellation, onCancel).GetAwaiter().GetResult();
        }

        /// <summary>
        /// Starts CALL; the task ends with its outcome, or cancelled when CANCELLATION is, after
        /// ONCANCEL ran on the cancelling thread.
        /// </summary>
        public static Task<T> Start<T>(Func<T> call, CancellationToken cancellation, Action onCancel)
        {
            var completion = new TaskCompletionSource<T>(TaskCreationOptions.RunContinuationsAsynchronously);
            if (cancellation.IsCancellationRequested)
            {
                completion.SetCanceled();
                return completion.Task;
            }
            var registration = new CancellationTokenRegistration();
            var worker = new Thread(() =>
            {
                try { completion.TrySetResult(call()); }
                catch (Exception error) { completion.TrySetException(error); }
                finally { registration.Dispose(); }
            }) { IsBackground = true, Name = "tarvo-call" };
            registration = cancellation.Register(() =>
            {
                if (completion.Task.IsCompleted) return;
                onCancel();
                completion.TrySetCanceled();
            });
            worker.Start();
            return completion.Task;
        }
    }
}
