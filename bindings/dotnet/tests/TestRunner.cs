// A small test runner: every public method marked [Test] of a class in this assembly runs on a
// new instance (disposed after it, when it is IDisposable); the last line counts the results.
using System;
using System.Linq;
using System.Reflection;

[AttributeUsage(AttributeTargets.Method)]
sealed class TestAttribute : Attribute { }

static class TestRunner
{
    static int Main(string[] args)
    {
        int passed = 0, failed = 0;
        var tests = from type in Assembly.GetExecutingAssembly().GetTypes()
                    from method in type.GetMethods()
                    where method.GetCustomAttribute<TestAttribute>() != null
                    where args.Length == 0 || args.Any(name => (type.Name + "." + method.Name).Contains(name))
                    select method;
        foreach (MethodInfo test in tests)
        {
            string name = test.DeclaringType.Name + "." + test.Name;
            try
            {
                object fixture = Activator.CreateInstance(test.DeclaringType);
                try { test.Invoke(fixture, null); }
                finally { (fixture as IDisposable)?.Dispose(); }
                passed++;
                Console.WriteLine($"PASS {name}");
            }
            catch (Exception error)
            {
                failed++;
                Exception cause = error is TargetInvocationException ? error.InnerException : error;
                Console.WriteLine($"FAIL {name}: {cause}");
            }
        }
        Console.WriteLine($"{passed} passed, {failed} failed");
        return failed == 0 && passed > 0 ? 0 : 1;
    }
}

/// <summary>Assertions that say what was expected.</summary>
static class Check
{
    public static void True(bool condition, string what)
    {
        if (!condition) throw new Exception("not so: " + what);
    }

    public static void Equal<T>(T expected, T actual, string what)
    {
        if (!Equals(expected, actual)) throw new Exception($"{what}: expected <{expected}>, got <{actual}>");
    }

    /// <summary>Whether CONDITION holds within BOUND (the simulator's deadline unless given).</summary>
    public static bool Eventually(Func<bool> condition, TimeSpan? bound = null)
    {
        DateTime end = DateTime.UtcNow + (bound ?? Simulator.Deadline);
        while (!condition())
        {
            if (DateTime.UtcNow > end) return false;
            System.Threading.Thread.Sleep(10);
        }
        return true;
    }

    public static T Throws<T>(Action action, string what) where T : Exception
    {
        try { action(); }
        catch (T error) { return error; }
        catch (Exception other) { throw new Exception($"{what}: expected {typeof(T).Name}, got {other.GetType().Name}: {other.Message}"); }
        throw new Exception($"{what}: expected {typeof(T).Name}, nothing was thrown");
    }
}
